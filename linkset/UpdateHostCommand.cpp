/*
 * Handles the windowless command that sets only the update-host key. It checks the argument count
 * and tidies and vets the host by the window's rules. It then writes through saveUpdateHost and
 * reports to standard output or error with exit code 0, 1 or 2.
 */
#include "UpdateHostCommand.h"

#include <cstdio>

#include "LinkSettings.h"
#include "SettingsFile.h"
#include "UpdateServerSetting.h"

namespace {

const QString kOption = QStringLiteral("--update-host");

void say(std::FILE* stream, const QString& text) {
    // Appends the newline and always writes UTF-8.
    std::fputs((text + '\n').toUtf8().constData(), stream);
}

}  // namespace

bool asksForUpdateHost(const QStringList& arguments) {
    return arguments.size() > 1 && arguments[1] == kOption;
}

int setUpdateHostCommand(const QString& programFolder, const QStringList& arguments) {
    // Exactly program name, option and value; an empty value still counts as an argument and means
    // the built-in server.
    if (arguments.size() != 3) {
        say(stderr,
            QStringLiteral(u"用法：Setvanta --update-host 地址（例如 update.example.lan:8080 "
                           u"或 https://update.example.lan；空地址表示使用内置的升级服务器）"));
        return 2;
    }
    const QString host = TidyUpdateHost(arguments[2]);
    if (!host.isEmpty()) {
        if (const std::optional<QString> refusal = UpdateHostRefusal(host)) {
            say(stderr, UpdateHostRefusalText(host, *refusal) + QStringLiteral(u"，未写入设置。"));
            return 2;
        }
    }
    SettingsFile file(SettingsFile::pathInFolder(programFolder));
    try {
        saveUpdateHost(file, host);
    } catch (const SettingsWriteError& error) {
        say(stderr,
            QStringLiteral(u"无法保存升级服务器（") + error.message() + QStringLiteral(u"）"));
        return 1;
    }
    say(stdout, host.isEmpty()
                    ? QStringLiteral(u"升级服务器：使用内置的地址（") + file.fileName() +
                          QStringLiteral(u"）")
                    : QStringLiteral(u"升级服务器：") + host + QStringLiteral(u"（已写入 ") +
                          file.fileName() + QStringLiteral(u"）"));
    return 0;
}
