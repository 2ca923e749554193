#pragma once

#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <algorithm>
#include <functional>
#include <string>

namespace kelbo::bench {

// Times every top-level event the main thread handles (an event handled
// within another counts in that one's time), and names the longest.
class TimedApplication : public QApplication {
  public:
    using QApplication::QApplication;

    qint64 longestEvent = 0;  // ns, since the last Reset
    qint64 busyNs = 0;        // ns, since the last Reset
    // The main thread's processor time in them (what others on the machine
    // take from it while it handles one does not count), ns since the last Reset.
    qint64 busyCpuNs = 0;
    // The receiver's class and the event's type of the longest since the last Reset.
    std::string longestWhat;
    // The longest while `measuring`, over every Reset.
    qint64 longestEver = 0;
    std::string longestEverWhat;
    bool measuring = true;
    // Called after each event is handled, nested ones too.
    std::function<void(QObject* receiver, QEvent::Type type)> afterEvent;

    void Reset() {
        longestEvent = 0;
        busyNs = 0;
        busyCpuNs = 0;
        longestWhat.clear();
    }

    bool notify(QObject* receiver, QEvent* event) override {
        // Read first: either may be gone once handled.
        const char* className = receiver->metaObject()->className();
        const QEvent::Type type = event->type();
        QElapsedTimer handling;
        qint64 cpuBefore = 0;
        if (depth_ == 0) {
            handling.start();
            cpuBefore = ThreadCpuNs();
        }
        ++depth_;
        const bool handled = QApplication::notify(receiver, event);
        --depth_;
        if (depth_ == 0) {
            busyCpuNs += ThreadCpuNs() - cpuBefore;
            Count(handling.nsecsElapsed(), className, type);
        }
        if (afterEvent) afterEvent(receiver, type);
        return handled;
    }

  private:
    static qint64 ThreadCpuNs() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<qint64>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    }

    void Count(qint64 took, const char* className, QEvent::Type type) {
        busyNs += took;
        if (took > longestEvent) {
            longestEvent = took;
            longestWhat = std::string(className) + " event " + std::to_string(type);
        }
        if (measuring && took > longestEver) {
            longestEver = took;
            longestEverWhat = std::string(className) + " event " + std::to_string(type);
        }
    }

    int depth_ = 0;
};

}  // namespace kelbo::bench
