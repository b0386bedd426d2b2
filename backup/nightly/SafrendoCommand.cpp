/*
 * Turns the program's command-line words into one SafrendoCommand, and supplies the help text
 * shown with it. ParseSafrendoCommand walks the arguments once, noting which options came and
 * storing their values. After the walk it checks which options may be used together and sets the
 * mode. Any problem returns an Invalid command holding a Chinese message. --help or -h returns
 * Help at once, unless an earlier argument has already failed.
 */
#include "SafrendoCommand.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "TextRules.h"

namespace {
// Every error path goes through here, so the mode and the problem text are always set together;
// every other field keeps its default.
SafrendoCommand Invalid(const QString& problem) {
    SafrendoCommand command;
    command.mode = SafrendoCommand::Invalid;
    command.problem = problem;
    return command;
}

// Minutes as a plain decimal number ("30", "0.5"), more than 0 and at most a
// week, in whole seconds (at least one).
std::optional<int> StallSeconds(const QString& minutes) {
    static const QRegularExpression decimal(QStringLiteral("^[0-9]{1,5}(\\.[0-9]{1,6})?$"));
    if (!decimal.match(minutes).hasMatch()) return std::nullopt;
    const double value = minutes.toDouble();
    // 10080 minutes is one week, seven times 1440.
    if (value <= 0 || value > 10080) return std::nullopt;
    // Rounds to the nearest second, then raises the result to at least one. For example, "30"
    // gives 1800, and "0.001" gives 0.06 s, which rounds to 0 and is raised to 1.
    return std::max(1, static_cast<int>(std::lround(value * 60)));
}
}  // namespace

SafrendoCommand ParseSafrendoCommand(const QStringList& arguments) {
    SafrendoCommand command;
    bool backup = false;
    bool list = false;
    bool keepGiven = false;
    bool stallGiven = false;
    bool secondCopy = false;
    bool s3OptionGiven = false;
    // Options may come in any order. A repeated option overwrites the earlier value, because each
    // branch simply assigns.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == u"--help" || argument == u"-h") {
            command.mode = SafrendoCommand::Help;
            return command;
        }
        if (argument == u"--backup") {
            backup = true;
            continue;
        }
        if (argument == u"--list") {
            list = true;
            continue;
        }
        // Accepts both "--stall-minutes 5" and "--stall-minutes=5". In the "=" form the value is
        // everything after the first '='. An empty value fails the number check below.
        if (argument == u"--stall-minutes" || argument.startsWith(u"--stall-minutes=")) {
            QString minutes;
            if (argument.contains('=')) {
                minutes = argument.mid(argument.indexOf('=') + 1);
            } else if (i + 1 < arguments.size()) {
                minutes = arguments[++i];
            } else {
                return Invalid(QStringLiteral("--stall-minutes 后面缺少分钟数"));
            }
            const std::optional<int> seconds = StallSeconds(minutes);
            if (!seconds)
                return Invalid(
                    QStringLiteral("--stall-minutes 的分钟数须是大于 0、不超过 10080 的数：") +
                    minutes);
            command.stallSeconds = *seconds;
            stallGiven = true;
            continue;
        }
        // The next argument is taken as it stands, even when it is empty or starts with "--". So
        // `--second-copy ""` reaches SetSecondCopy with an empty location, which main reports as
        // no longer making a second copy.
        if (argument == u"--second-copy" || argument == u"--endpoint" || argument == u"--region") {
            if (i + 1 >= arguments.size())
                return Invalid(argument == u"--second-copy"
                                   ? QStringLiteral("--second-copy 后面缺少位置（可以是空的 \"\"）")
                                   : argument + QStringLiteral(" 后面缺少值"));
            const QString& given = arguments[++i];
            if (argument == u"--second-copy") {
                secondCopy = true;
                command.secondCopyUrl = given;
            } else {
                s3OptionGiven = true;
                (argument == u"--endpoint" ? command.secondCopyEndpoint
                                           : command.secondCopyRegion) = given;
            }
            continue;
        }
        // Whatever is left must be --keep. Plain --keep takes the next argument; "--keep=" takes
        // the text after its seven characters.
        QString value;
        if (argument == u"--keep") {
            if (i + 1 >= arguments.size()) return Invalid(QStringLiteral("--keep 后面缺少份数"));
            value = arguments[++i];
        } else if (argument.startsWith(u"--keep=")) {
            value = argument.mid(7);
        } else {
            return Invalid(QStringLiteral("不认识的参数：") + argument);
        }
        // Zero is refused here rather than by the parser, because the count includes the backup
        // just made, which always stays.
        const std::optional<qint64> keep =
            parseBoundedDecimal(QStringView(value), std::numeric_limits<int>::max());
        // At least the backup just made stays.
        if (!keep || *keep < 1)
            return Invalid(QStringLiteral("--keep 的份数须是不小于 1 的整数：") + value);
        command.keep = static_cast<int>(*keep);
        keepGiven = true;
    }
    // These checks run after the loop, so "--keep 7 --backup" is accepted as well as "--backup
    // --keep 7".
    if (keepGiven && !backup) return Invalid(QStringLiteral("--keep 只能与 --backup 同用"));
    if (stallGiven && !backup)
        return Invalid(QStringLiteral("--stall-minutes 只能与 --backup 同用"));
    // Only backup and list are refused together here. Their combination with --second-copy is
    // refused two checks below.
    if (list && backup) return Invalid(QStringLiteral("--list 不能与 --backup 同用"));
    if (s3OptionGiven && !secondCopy)
        return Invalid(QStringLiteral("--endpoint 和 --region 只能与 --second-copy 同用"));
    if (secondCopy && (backup || list))
        return Invalid(QStringLiteral("--second-copy 不能与 --backup 或 --list 同用"));
    // Once the checks pass, at most one of secondCopy, backup and list is true, so the order of
    // these assignments does not matter. With none of them given, the mode stays whatever
    // SafrendoCommand starts with.
    if (secondCopy) command.mode = SafrendoCommand::SetSecondCopy;
    if (backup) command.mode = SafrendoCommand::Backup;
    if (list) command.mode = SafrendoCommand::List;
    return command;
}

// The program path fills every %1: once in the usage line and once in the crontab example at the
// end.
QString SafrendoHelpText(const QString& program) {
    return QStringLiteral(
               "用法：%1 [--backup [--keep N] [--stall-minutes M] | --list |\n"
               "          --second-copy 位置 [--endpoint 地址] [--region 区域]] [--help]\n"
               "\n"
               "不带参数时打开数据库备份与恢复窗口。\n"
               "\n"
               "  --backup    不开窗口、不需要显示器，按 MySet.ini 里保存的设置做一次备份：\n"
               "              LINKFLAG/LinkSql 为 1 时由 SQL Server 把数据库 QV_Lodvik 备份到\n"
               "              DBBak/SQLBakPath（服务器所见的路径），并让服务器读回校验；\n"
               "              否则把 database/QV_Lodvik.dat 复制到 DBBak/ACCBakPath，\n"
               "              再把副本读回，与复制时读到的内容比对 SHA-256。\n"
               "              数据库文件在复制时被别的程序写入，会重试几次；一直在写时保留\n"
               "              最后一份并注明“备份可能不一致”。\n"
               "              进度和结果写到终端，失败原因写到标准错误；每次备份（成功或失败）\n"
               "              都记入程序文件夹里的备份目录 backup-catalogue.sqlite；\n"
               "              log/backup.log 存在时再追加一行记录。\n"
               "  --keep N    与 --backup 同用：备份校验通过后，在同一备份文件夹里只保留备份目录\n"
               "              记录为本工具所做并已校验的最新 N 份备份，删除更早的已校验备份。\n"
               "              新旧按备份目录记录的先后排，不看文件名，也不看时钟。\n"
               "              本次刚做的备份总是保留；校验未通过的备份、还原前的安全备份、\n"
               "              备份目录里没有的文件（手工放入、别的程序做的、建立备份目录前的）\n"
               "              一概不删也不计数，第一次见到时说明“不在备份目录中，未删除”。\n"
               "              删除的每个文件都写到终端、日志和备份目录里。\n"
               "              SQL Server 的备份文件夹在本机看不到时，由服务器列出并删除\n"
               "              （xp_dirtree、xp_delete_file，SQL Server 2005 "
               "起），本次的备份决不删除。\n"
               "  --stall-minutes M\n"
               "              与 --backup 同用：SQL Server 连续 M 分钟（可带小数，默认 30）\n"
               "              没有任何回应（没有进度也没有结果）时，取消该语句，\n"
               "              说明原因并以 1 退出。列出和删除旧备份等其他语句也不会等得更久。\n"
               "  --list      按时间从新到旧列出备份目录里的每份备份，一行一份（以制表符分隔）：\n"
               "              时间、方式（SQL Server/Access，窗口/定时/还原前）、备份文件、大小、\n"
               "              校验结果（未通过时带原因）、备注（含被 --keep 删除的时间）。\n"
               "              每份备份的第二份（见 --second-copy）在其下另起一行：时间、“第二份”、\n"
               "              位置、大小、校验结果。\n"
               "  --second-copy 位置\n"
               "              保存第二份备份的位置（MySet.ini 的 DBBak/SecondCopy）：此后每份\n"
               "              校验通过的备份（窗口和 --backup）都再复制一份到那里，先用临时名\n"
               "              写完再改名（S3 为分段上传，完成后才出现），然后读回比对 SHA-256，\n"
               "              结果记入备份目录。位置可以是：\n"
               "                本机文件夹（如挂载的共享 /mnt/nas/dormivo）；\n"
               "                sftp://用户@主机[:端口]/路径：用密钥登录（~/.ssh/id_ed25519 等，\n"
               "                  或 DBBak/SecondCopyKey），服务器的主机密钥须已在\n"
               "                  ~/.ssh/known_hosts（或 DBBak/SecondCopyKnownHosts）中；\n"
               "                s3://存储桶[/前缀]：须同时给 --endpoint https://主机[:端口]\n"
               "                  （任何兼容 S3 的服务）和可选的 --region（默认 us-east-1）；\n"
               "                  密钥写在程序文件夹的 SecondCopyS3.ini（权限 0600）：\n"
               "                  access_key_id=… 和 secret_access_key=… 两行。\n"
               "              SQL Server 的备份须在本机读得到：把服务器的备份文件夹挂载到本机，\n"
               "              并设置 DBBak/SQLBakServerFolder（如 D:\\Backup）和\n"
               "              DBBak/SQLBakLocalFolder（如 /mnt/server-backup）。\n"
               "              --keep N 对第二份位置同样适用：只删备份目录记录为已校验的副本，\n"
               "              最新的 N 份总是保留。位置为空（--second-copy \"\"）时不再做第二份。\n"
               "  --help      显示本说明。\n"
               "\n"
               "退出码：0 备份成功并已校验（要做第二份时第二份也已校验）；1 备份失败或校验\n"
               "未通过；2 参数或设置有误；3 备份成功并已校验，但第二份备份失败（原因写到\n"
               "标准错误、日志和备份目录）。\n"
               "\n"
               "每晚定时备份：安装时 install.sh 程序文件夹 --nightly HH:MM --keep N 写入并启用\n"
               "~/.config/systemd/user/ 下的 systemd 用户单元：safrendo-backup.timer 按时启动\n"
               "safrendo-backup.service（即本程序 --backup），失败时 "
               "safrendo-backup-failed.service\n"
               "发桌面通知并说明原因。查看：systemctl --user list-timers safrendo-backup.timer；\n"
               "记录：journalctl --user -u safrendo-backup.service。\n"
               "或用 crontab -e 加一行：\n"
               "30 2 * * * %1 --backup --keep 7\n")
        .arg(program);
}
