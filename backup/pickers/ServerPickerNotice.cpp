/*
 * Builds the one notice shown when a server picker could not list something. Each trouble goes
 * into one of four groups, chosen by the first of its flags that holds. The groups become causes
 * in a fixed order, joined with "；", and the server's own words follow, one per line.
 */
#include "ServerPickerNotice.h"

#include <QStringList>

namespace {

// "甲", "甲和乙", "甲、乙和丙".
QString Enumerated(const QStringList& things) {
    // With no things, value(0) gives an empty string; with one, it gives that thing alone.
    if (things.size() < 2) return things.value(0);
    return QStringList(things.mid(0, things.size() - 1)).join(QStringLiteral("、")) +
           QStringLiteral("和") + things.last();
}

void AddOnce(QStringList& list, const QString& text) {
    if (!list.contains(text)) list << text;
}

}  // namespace

QString ServerPickerNotice(const QList<PickerTrouble>& troubles) {
    QStringList refused;
    QStringList unanswered;
    QStringList unconnected;
    QStringList cancelled;
    QStringList words;
    int silentSeconds = 0;
    for (const PickerTrouble& trouble : troubles) {
        // Cancelled wins over notConnected, which wins over silence, which wins over words, so
        // each trouble lands in one group; a trouble with nothing set adds nothing.
        if (trouble.refusal.cancelled) {
            AddOnce(cancelled, trouble.what);
        } else if (trouble.refusal.notConnected) {
            AddOnce(unconnected, trouble.what);
            AddOnce(words, trouble.refusal.words);
        } else if (trouble.refusal.silentSeconds > 0) {
            AddOnce(unanswered, trouble.what);
            // The notice names a single number of seconds: that of the last silent trouble.
            silentSeconds = trouble.refusal.silentSeconds;
        } else if (!trouble.refusal.words.isEmpty()) {
            AddOnce(refused, trouble.what);
            // AddOnce compares the whole prefixed text, so two things refused in the same words
            // give one line.
            AddOnce(words, QStringLiteral("服务器拒绝列出：") + trouble.refusal.words);
        }
    }
    QStringList causes;
    if (!unconnected.isEmpty())
        causes << QStringLiteral("未能连接到服务器，未能列出") + Enumerated(unconnected);
    if (!cancelled.isEmpty())
        causes << QStringLiteral("已取消询问服务器，未能列出") + Enumerated(cancelled);
    if (!refused.isEmpty()) causes << QStringLiteral("服务器不允许列出") + Enumerated(refused);
    if (!unanswered.isEmpty())
        causes << QStringLiteral("服务器 %1 秒没有应答，未能列出").arg(silentSeconds) +
                      Enumerated(unanswered);
    // No group was filled, for example when every refusal was empty, so there is no notice.
    if (causes.isEmpty()) return {};
    QString notice =
        causes.join(QStringLiteral("；")) + QStringLiteral("，请直接输入服务器上的路径。");
    // For example, one unconnected trouble whose words are "login failed" gives the cause
    // sentence, then a new line with "login failed".
    for (const QString& line : words) notice += '\n' + line;
    return notice;
}
