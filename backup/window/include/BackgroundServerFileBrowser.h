#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "ServerFileBrowser.h"

class QEventLoop;
class QWidget;

// A server picker's questions asked on a thread of their own, so the window
// never waits on the server: while a question is out, the window's events go
// on, and after a moment a small box says that the server is being asked and
// offers to cancel. A cancelled question is left to end within its own bound
// out of sight; it and every later one answer at once as cancelled, and the
// picker still takes a typed path.
class BackgroundServerFileBrowser : public ServerFileBrowser {
  public:
    using MakeBrowser = std::function<std::unique_ptr<ServerFileBrowser>()>;

    // make runs on the question thread, and the browser it makes lives and
    // goes there (its database connection belongs to that thread). The box
    // shows once a question has waited waitShownAfterMs.
    explicit BackgroundServerFileBrowser(MakeBrowser make, QWidget* owner = nullptr,
                                         int waitShownAfterMs = 300);
    // Does not wait for a question still out.
    ~BackgroundServerFileBrowser() override;
    BackgroundServerFileBrowser(const BackgroundServerFileBrowser&) = delete;
    BackgroundServerFileBrowser& operator=(const BackgroundServerFileBrowser&) = delete;

    // Whether a question a destroyed browser left behind is still inside the
    // database driver: the program must then end without tearing the driver
    // down under it.
    static bool anyLeftRunning();

    QString startFolder(const QString& fieldText, ServerRefusal& refusal) override;
    ServerListing drives() override;
    ServerListing folder(const QString& folder, bool withFiles) override;
    QString parentOf(const QString& folder) override;
    ServerHistory history() override;

  private:
    struct QuestionThread;

    // Runs question on the question thread and turns the window's events
    // until it is answered; nothing when the person cancelled.
    template <class Answer>
    std::optional<Answer> Ask(std::function<Answer(ServerFileBrowser&)> question);
    void Answered(quint64 call);

    std::shared_ptr<QuestionThread> FThread;
    QPointer<QWidget> FOwner;
    const int FWaitShownAfterMs;
    // Receives the answers on the window's thread; gone with this object, so
    // an answer that comes later is dropped.
    QObject FReceiver;
    quint64 FCalls = 0;
    // The questions waited for, innermost last: a picker may ask again from
    // an event that came while it waited.
    struct Waiting {
        QEventLoop* loop = nullptr;
        bool answered = false;
    };
    std::map<quint64, Waiting*> FWaiting;
    bool FCancelled = false;
};

// The box's words while a question is out.
QString ServerQuestionWaitText();
