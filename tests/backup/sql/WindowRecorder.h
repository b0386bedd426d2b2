#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QList>
#include <QProgressBar>
#include <QStringList>

// A status pane and a gauge as the window has them, recording the workers'
// changes in order. The gauge announces each new value itself. QLabel has no
// change signal, so the pane is looked at whenever a hand-over from a worker
// is about to run on this thread (each hand-over makes one change and the
// worker waits for it, so the look before the next one sees it) and once
// more when the texts are asked for. Two equal texts in a row show as one.
class WindowRecorder : public QObject {
  public:
    WindowRecorder() {
        gauge.setRange(0, 100);
        gauge.setValue(0);
        QObject::connect(&gauge, &QProgressBar::valueChanged,
                         [this](int value) { gaugeValues.append(value); });
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~WindowRecorder() override { QCoreApplication::instance()->removeEventFilter(this); }

    QStringList statusTexts() {
        notePane();
        return texts_;
    }

    QLabel pane;
    QProgressBar gauge;
    QList<int> gaugeValues;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MetaCall) notePane();
        return QObject::eventFilter(watched, event);
    }

  private:
    void notePane() {
        if (pane.text() != lastText_) texts_.append(lastText_ = pane.text());
    }
    QString lastText_;
    QStringList texts_;
};
