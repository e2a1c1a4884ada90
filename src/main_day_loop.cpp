/*
 * Wraps a callback as a `Later` that the GTK main loop runs when idle, after a delay or once a
 * window has painted. The factory methods only build the object and do not call `schedule()`; that
 * is left to the caller. The caller owns the result, which holds both the callback and the source
 * it waits on.
 */
#include "main_day_loop.h"

#include <utility>

#include "platform/first_paint.h"
#include "platform/idle_call.h"
#include "platform/timer.h"

namespace zorvik {

namespace {

class IdleLater : public Later {
public:
    explicit IdleLater(std::function<void()> call)
        : call_(std::move(call), G_PRIORITY_DEFAULT_IDLE, true) {}
    void schedule() override { call_.Schedule(); }
    void cancel() override { call_.Cancel(); }
    bool pending() const override { return call_.Pending(); }

private:
    IdleCall call_;
};

class TimerLater : public Later {
public:
    TimerLater(unsigned milliseconds, std::function<void()> call) {
        timer_.Interval = milliseconds;
        timer_.OnTimer = [this, call = std::move(call)](TObject*) {
            // Stopped before the call, so that one schedule gives one run and `call` may itself
            // schedule the next; stopping afterwards would cancel that one.
            timer_.SetEnabled(false);
            call();
        };
    }
    // Enabling the timer again would start its interval anew: a change while it waits must not
    // put the write off.
    void schedule() override {
        if (!timer_.Enabled()) timer_.SetEnabled(true);
    }
    void cancel() override { timer_.SetEnabled(false); }
    bool pending() const override { return timer_.Enabled(); }

private:
    TTimer timer_;
};

class PaintLater : public Later {
public:
    PaintLater(GtkWidget* window, std::function<void()> call)
        : window_(window), call_(std::move(call)) {}
    // `call_` is passed without a move, so the member keeps the callback for a later schedule.
    void schedule() override { paint_.Start(window_, call_); }
    void cancel() override { paint_.Cancel(); }
    bool pending() const override { return paint_.Waiting(); }

private:
    GtkWidget* window_;
    std::function<void()> call_;
    AfterFirstPaint paint_;
};

} // namespace

std::unique_ptr<Later> MainDayLoop::when_idle(std::function<void()> call) {
    return std::make_unique<IdleLater>(std::move(call));
}

std::unique_ptr<Later> MainDayLoop::after(unsigned milliseconds, std::function<void()> call) {
    return std::make_unique<TimerLater>(milliseconds, std::move(call));
}

std::unique_ptr<Later> MainDayLoop::after_first_paint(std::function<void()> call) {
    return std::make_unique<PaintLater>(window_, std::move(call));
}

} // namespace zorvik
