#pragma once

#include <QByteArray>
#include <QList>

// Whether a request follows a redirect. On to https always: a request once
// encrypted stays so, and an https server proves who it is. On to plain http
// only from plain http on the same host and port, as a server moving a folder
// does (a relative Location comes here already made absolute); a plain
// address elsewhere could be anybody's. An address already visited is a
// loop, which no number of further hops would end.
enum class RedirectVerdict { Follow, Insecure, Loop, TooMany };

// from: the address just asked; to: the absolute address it redirected to;
// visited: every address asked in this request so far, from included.
RedirectVerdict JudgeRedirect(const QByteArray& from, const QByteArray& to,
                              const QList<QByteArray>& visited, int mostRedirects);
