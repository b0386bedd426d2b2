// Writes a file as the desk program writes its Access data file: one 128-byte
// record at a random record's place, one every INTERVAL milliseconds, with
// the file held open all the while, until its input closes. Says "open" once
// it holds the file.
//
//     access_writer FILE INTERVAL
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>

int main(int argc, char* argv[]) {
    if (argc != 3) return 2;
    constexpr off_t kRecordBytes = 128;
    const int fd = ::open(argv[1], O_RDWR | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || info.st_size < kRecordBytes) {
        std::perror(argv[1]);
        return 1;
    }
    const int intervalMs = std::atoi(argv[2]);
    std::mt19937_64 random{std::random_device{}()};
    std::printf("open\n");
    std::fflush(stdout);
    char record[kRecordBytes];
    for (;;) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        // Input readable means it closed (or the test had its say): done.
        if (::poll(&input, 1, intervalMs) != 0) return 0;
        for (char& byte : record) byte = char(random());
        const off_t at =
            off_t(random() % std::uint64_t(info.st_size / kRecordBytes)) * kRecordBytes;
        if (::pwrite(fd, record, sizeof record, at) != kRecordBytes) {
            std::perror(argv[1]);
            return 1;
        }
    }
}
