/*
 * Asks a ServerFileBrowser's questions on a detached thread of its own while the window's thread
 * waits in a nested event loop, behind a cancellable wait dialog that appears only after a delay.
 * Each public method wraps one browser call in Ask, which queues the call; when the call ends, the
 * thread posts Answered back through the receiver. After one cancel, every later question returns
 * a cancelled refusal at once. The thread's state is held through a shared_ptr, so it can outlive
 * the browser, and a global count tells the program whether any thread is still running.
 */
#include "BackgroundServerFileBrowser.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QMetaObject>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {
// Question threads whose last question has not ended yet.
std::atomic<int> gThreadsRunning{0};
}  // namespace

// The thread and its queue of questions, shared with the thread itself, which
// may outlive the browser that made it.
struct BackgroundServerFileBrowser::QuestionThread {
    std::mutex mutex;
    std::condition_variable queued;
    std::deque<std::function<void()>> questions;
    bool stopping = false;
    // A question is being asked; and the thread has let go of everything.
    bool asking = false;
    bool finished = false;
    // Where answers go; null once the browser is gone.
    QObject* receiver = nullptr;
    // Made, used and destroyed on the thread.
    std::unique_ptr<ServerFileBrowser> browser;
    MakeBrowser make;

    // Questions are taken one at a time, in queue order. asking is true only while a question
    // runs, and the destructor reads it to decide whether to wait. After the loop, the browser is
    // destroyed on this thread, then finished is set and the count drops, both under the lock.
    void Run() {
        for (;;) {
            std::function<void()> question;
            {
                std::unique_lock lock(mutex);
                asking = false;
                queued.wait(lock, [&] { return stopping || !questions.empty(); });
                // The wait only returns with an empty queue when stopping is set, so this is the
                // one way out.
                if (questions.empty()) break;
                question = std::move(questions.front());
                questions.pop_front();
                asking = true;
            }
            question();
        }
        browser.reset();
        std::lock_guard lock(mutex);
        finished = true;
        --gThreadsRunning;
    }
};

bool BackgroundServerFileBrowser::anyLeftRunning() {
    return gThreadsRunning.load() > 0;
}

BackgroundServerFileBrowser::BackgroundServerFileBrowser(MakeBrowser make, QWidget* owner,
                                                         int waitShownAfterMs)
    : FThread(std::make_shared<QuestionThread>()),
      FOwner(owner),
      FWaitShownAfterMs(waitShownAfterMs) {
    FThread->make = std::move(make);
    FThread->receiver = &FReceiver;
    // Counted before the thread starts, so anyLeftRunning cannot miss a thread that has not begun
    // yet.
    ++gThreadsRunning;
    // The lambda holds its own shared_ptr, keeping the queue and browser alive after this object
    // is gone.
    std::thread([thread = FThread] { thread->Run(); }).detach();
}

BackgroundServerFileBrowser::~BackgroundServerFileBrowser() {
    std::unique_lock lock(FThread->mutex);
    // Cleared under the lock, so a question that ends later posts nothing for the receiver that is
    // going away.
    FThread->receiver = nullptr;
    FThread->stopping = true;
    FThread->questions.clear();
    FThread->queued.notify_all();
    // An idle thread only closes its connection: that short wait keeps it
    // from outliving the window. One still asking is not waited for.
    if (FThread->asking) return;
    // The lock is released between checks so the thread can take it to finish: at most about 150
    // ms, checked every 5 ms.
    const QDeadlineTimer idleClose(150);
    while (!FThread->finished && !idleClose.hasExpired()) {
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        lock.lock();
    }
}

void BackgroundServerFileBrowser::Answered(quint64 call) {
    const auto waiting = FWaiting.find(call);
    if (waiting == FWaiting.end()) return;
    waiting->second->answered = true;
    waiting->second->loop->quit();
}

template <class Answer>
std::optional<Answer> BackgroundServerFileBrowser::Ask(
    std::function<Answer(ServerFileBrowser&)> question) {
    // Once a question was cancelled, every later one returns nullopt without reaching the thread.
    if (FCancelled) return std::nullopt;
    // The call number pairs a posted answer with its wait; Answered ignores a number no longer in
    // FWaiting, such as one whose wait was cancelled.
    const quint64 call = ++FCalls;
    // Shared, so the thread can still write the answer after a cancelled Ask has returned.
    auto answer = std::make_shared<std::optional<Answer>>();
    {
        std::lock_guard lock(FThread->mutex);
        FThread->questions.push_back([thread = FThread.get(), question, answer, call, this] {
            // The browser is made lazily by the first question, so it is made on this thread.
            if (!thread->browser) thread->browser = thread->make();
            *answer = question(*thread->browser);
            // The answer is handed over on the window's thread, and only while
            // the browser that asked is there to take it.
            std::lock_guard lock(thread->mutex);
            if (thread->receiver)
                QMetaObject::invokeMethod(
                    thread->receiver, [this, call] { Answered(call); }, Qt::QueuedConnection);
        });
        FThread->queued.notify_all();
    }
    QEventLoop loop;
    Waiting waiting{&loop};
    FWaiting[call] = &waiting;
    QProgressDialog wait(ServerQuestionWaitText(), QString::fromUtf16(u"取消"), 0, 0, FOwner);
    wait.setObjectName(QStringLiteral("ServerQuestionWait"));
    wait.setWindowTitle(QString::fromUtf16(u"请稍候"));
    wait.setWindowModality(Qt::ApplicationModal);
    wait.setAutoClose(false);
    wait.setAutoReset(false);
    // A day-long minimum keeps the dialog from showing itself; the timer shows it instead. With a
    // 500 ms delay, an answer after 200 ms never shows the dialog.
    wait.setMinimumDuration(24 * 3600 * 1000);
    QObject::connect(&wait, &QProgressDialog::canceled, &loop, &QEventLoop::quit);
    QTimer showWait;
    showWait.setSingleShot(true);
    QObject::connect(&showWait, &QTimer::timeout, &wait, &QWidget::show);
    showWait.start(FWaitShownAfterMs);
    loop.exec();
    FWaiting.erase(call);
    // The loop ended through Cancel rather than Answered.
    if (!waiting.answered) {
        FCancelled = true;
        return std::nullopt;
    }
    return std::move(*answer);
}

namespace {
ServerRefusal CancelledRefusal() {
    ServerRefusal refusal;
    refusal.cancelled = true;
    return refusal;
}
}  // namespace

QString BackgroundServerFileBrowser::startFolder(const QString& fieldText, ServerRefusal& refusal) {
    using Answer = std::pair<QString, ServerRefusal>;
    const std::optional<Answer> answer = Ask<Answer>([fieldText](ServerFileBrowser& browser) {
        ServerRefusal refused;
        QString folder = browser.startFolder(fieldText, refused);
        return Answer{folder, refused};
    });
    // A cancel gives an empty folder with a refusal marked cancelled.
    if (!answer) {
        refusal = CancelledRefusal();
        return {};
    }
    refusal = answer->second;
    return answer->first;
}

ServerListing BackgroundServerFileBrowser::drives() {
    const std::optional<ServerListing> answer =
        Ask<ServerListing>([](ServerFileBrowser& browser) { return browser.drives(); });
    return answer ? *answer : ServerListing{{}, CancelledRefusal()};
}

ServerListing BackgroundServerFileBrowser::folder(const QString& folder, bool withFiles) {
    const std::optional<ServerListing> answer =
        Ask<ServerListing>([folder, withFiles](ServerFileBrowser& browser) {
            return browser.folder(folder, withFiles);
        });
    return answer ? *answer : ServerListing{{}, CancelledRefusal()};
}

QString BackgroundServerFileBrowser::parentOf(const QString& folder) {
    // Asked in turn with the others: the browser belongs to the question thread.
    const std::optional<QString> answer =
        Ask<QString>([folder](ServerFileBrowser& browser) { return browser.parentOf(folder); });
    // A cancel gives an empty parent.
    return answer.value_or(QString());
}

ServerHistory BackgroundServerFileBrowser::history() {
    const std::optional<ServerHistory> answer =
        Ask<ServerHistory>([](ServerFileBrowser& browser) { return browser.history(); });
    return answer ? *answer : ServerHistory{{}, CancelledRefusal()};
}

QString ServerQuestionWaitText() {
    return QString::fromUtf16(u"正在询问服务器，请稍候……");
}
