// The plumbing every window stands on: signal connections, the owners of GObjects and of
// toplevel widgets, and the owner of main-loop sources, each against the real toolkit.
#include <csignal>
#include <memory>
#include <stdexcept>

#include "gui_support.h"
#include "platform/connection.h"
#include "platform/gobject_ptr.h"
#include "platform/main_loop_source.h"

using namespace zorvik;
using namespace zorvik::test;
using namespace std::chrono_literals;

namespace {

// Whether a GObject has been finalized: its data goes only then (weak references are told
// already when a widget is destroyed).
class Finalized {
public:
    explicit Finalized(gpointer object) : object_(G_OBJECT(object)) {
        g_object_set_data_full(object_, "zorvik-test-finalized", this, &Finalized::notify);
    }
    ~Finalized() {
        if (!gone_) g_object_steal_data(object_, "zorvik-test-finalized");
    }
    Finalized(const Finalized&) = delete;
    Finalized& operator=(const Finalized&) = delete;
    bool operator()() const { return gone_; }

private:
    static void notify(gpointer self) { static_cast<Finalized*>(self)->gone_ = true; }
    GObject* object_;
    bool gone_ = false;
};

// A button whose clicks are counted by a member handler, as a control connects them.
struct Counter {
    int clicks = 0;
    bool fail = false;
    void on_clicked(GtkButton*) {
        ++clicks;
        if (fail) throw std::runtime_error("the handler failed");
    }
};

TEST(ConnectionTest, RunsTheHandlerUntilDisconnectedOrBlocked) {
    TopLevelPtr<GtkWidget> button = TopLevelPtr<GtkWidget>::adopt(gtk_button_new());
    Counter counter;
    Connection connection = connect<&Counter::on_clicked>(button.get(), "clicked", &counter);
    gtk_button_clicked(GTK_BUTTON(button.get()));
    {
        Connection::Block quiet(connection);
        gtk_button_clicked(GTK_BUTTON(button.get()));
    }
    gtk_button_clicked(GTK_BUTTON(button.get()));
    EXPECT_EQ(counter.clicks, 2);

    // A moved connection is still the one handler: the moved-from one lets go of nothing.
    Connection moved = std::move(connection);
    EXPECT_FALSE(connection.connected());
    connection.disconnect();
    gtk_button_clicked(GTK_BUTTON(button.get()));
    EXPECT_EQ(counter.clicks, 3);
    moved.disconnect();
    EXPECT_FALSE(moved.connected());
    gtk_button_clicked(GTK_BUTTON(button.get()));
    EXPECT_EQ(counter.clicks, 3);
}

TEST(ConnectionTest, LetsGoQuietlyWhenTheWidgetWasFinalizedFirst) {
    Counter counter;
    Connection connection;
    {
        GtkWidget* button = gtk_button_new();
        g_object_ref_sink(button);
        Finalized finalized(button);
        connection = connect<&Counter::on_clicked>(button, "clicked", &counter);
        EXPECT_TRUE(connection.connected());
        gtk_widget_destroy(button);
        g_object_unref(button);
        ASSERT_TRUE(finalized());
    }
    EXPECT_FALSE(connection.connected());
    // Disconnecting, blocking and destroying a connection to a finalized widget touch nothing.
    connection.block();
    connection.unblock();
    connection.disconnect();
    EXPECT_EQ(counter.clicks, 0);
}

TEST(ConnectionTest, AHandlerThatThrowsReachesTheErrorBoxAndTheNextEventStillArrives) {
    ErrorBoxRecorder errors;
    TopLevelPtr<GtkWidget> button = TopLevelPtr<GtkWidget>::adopt(gtk_button_new());
    Counter counter{.fail = true};
    Connection connection = connect<&Counter::on_clicked>(button.get(), "clicked", &counter);
    gtk_button_clicked(GTK_BUTTON(button.get()));
    gtk_button_clicked(GTK_BUTTON(button.get()));
    EXPECT_EQ(counter.clicks, 2);
    EXPECT_EQ(errors.messages(),
              (std::vector<std::string>{"the handler failed", "the handler failed"}));
}

TEST(GObjectPtrTest, HoldsExactlyTheReferenceItWasGiven) {
    GObject* object = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
    Finalized finalized(object);
    {
        auto added = GObjectPtr<GObject>::ref(object);
        EXPECT_EQ(object->ref_count, 2u);
        auto adopted = GObjectPtr<GObject>::adopt(object);
        GObjectPtr<GObject> moved = std::move(adopted);
        EXPECT_FALSE(adopted);
        EXPECT_EQ(moved.get(), object);
        EXPECT_EQ(object->ref_count, 2u);
        added.reset();
        EXPECT_FALSE(finalized());
    }
    EXPECT_TRUE(finalized());

    // A fresh widget's floating reference becomes the owner's; no container ever had it.
    GtkWidget* label = gtk_label_new("x");
    Finalized label_finalized(label);
    {
        auto owner = GObjectPtr<GtkWidget>::ref_sink(label);
        EXPECT_FALSE(g_object_is_floating(label));
        EXPECT_EQ(G_OBJECT(label)->ref_count, 1u);
    }
    EXPECT_TRUE(label_finalized());
}

TEST(TopLevelPtrTest, DestroysTheWindowWhenItGoesAndSurvivesAnEarlierDestroy) {
    auto listed = [](GtkWidget* window) {
        GListPtr toplevels(gtk_window_list_toplevels());
        return g_list_find(toplevels.get(), window) != nullptr;
    };
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    Finalized finalized(window);
    {
        auto owner = TopLevelPtr<GtkWidget>::adopt(window);
        gtk_widget_show(window);
        pump();
        EXPECT_TRUE(listed(window));
    }
    EXPECT_TRUE(finalized());

    // Destroyed by the toolkit first (as a window manager's close can): the owner's reference
    // keeps the memory valid until the owner goes, which then finalizes it.
    GtkWidget* second = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    Finalized second_finalized(second);
    auto owner = TopLevelPtr<GtkWidget>::adopt(second);
    gtk_widget_destroy(second);
    EXPECT_FALSE(listed(second));
    EXPECT_FALSE(second_finalized());
    owner.reset();
    EXPECT_TRUE(second_finalized());
    EXPECT_FALSE(owner);
}

TEST(MainLoopSourceTest, RunsUntilItsCallbackSaysNoMore) {
    MainLoopSource source;
    int runs = 0;
    source.Idle([&] { return ++runs < 3; });
    EXPECT_TRUE(source.Active());
    EXPECT_EQ(runs, 0) << "a source runs from the loop, never from its start";
    ASSERT_TRUE(wait_until([&] { return !source.Active(); }));
    pump();
    EXPECT_EQ(runs, 3);

    int ticks = 0;
    source.Timeout(5ms, [&] { return ++ticks < 2; });
    ASSERT_TRUE(wait_until([&] { return !source.Active(); }));
    EXPECT_EQ(ticks, 2);
}

TEST(MainLoopSourceTest, IsRemovedWhenItsOwnerGoesOrStartsAnother) {
    bool ran = false;
    {
        MainLoopSource idle, timeout;
        idle.Idle([&] { return ran = true; });
        timeout.Timeout(0ms, [&] { return ran = true; });
    }
    int second = 0;
    MainLoopSource restarted;
    restarted.Idle([&] { return ran = true; });
    restarted.Idle([&] {
        ++second;
        return false;
    });
    MainLoopSource removed;
    removed.Idle([&] { return ran = true; });
    removed.Remove();
    EXPECT_FALSE(removed.Active());
    ASSERT_TRUE(wait_until([&] { return second == 1; }));
    pump();
    EXPECT_FALSE(ran);
    EXPECT_EQ(second, 1);
}

TEST(MainLoopSourceTest, ACallbackMayRestartRemoveOrDestroyItsOwner) {
    // Restarting from its own callback: the new source runs, the old one never again, although
    // it asked to.
    MainLoopSource chain;
    int links = 0;
    std::function<bool()> link = [&] {
        if (++links == 3) return false;
        chain.Idle(link);
        return true;
    };
    chain.Idle(link);
    ASSERT_TRUE(wait_until([&] { return !chain.Active(); }));
    pump();
    EXPECT_EQ(links, 3);

    // Destroying the owner from its callback, with what the callback captured still in use.
    auto owner = std::make_unique<MainLoopSource>();
    auto captured = std::make_shared<int>(0);
    owner->Idle([&owner, captured] {
        owner.reset();
        ++*captured;
        return true;
    });
    ASSERT_TRUE(wait_until([&] { return !owner; }));
    pump();
    EXPECT_EQ(*captured, 1);
    EXPECT_EQ(captured.use_count(), 1) << "the callback went with its source";
}

TEST(MainLoopSourceTest, ACallbackThatThrowsReachesTheErrorBoxOnceAndEndsItsSource) {
    ErrorBoxRecorder errors;
    MainLoopSource source;
    int runs = 0;
    source.Idle([&]() -> bool {
        ++runs;
        throw std::runtime_error("the step failed");
    });
    ASSERT_TRUE(wait_until([&] { return !source.Active(); }));
    pump();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(errors.messages(), std::vector<std::string>{"the step failed"});
}

TEST(MainLoopSourceTest, AUnixSignalIsHandledFromTheLoop) {
    MainLoopSource source;
    int received = 0;
    source.UnixSignal(SIGUSR1, [&] {
        ++received;
        return true;
    });
    raise(SIGUSR1);
    EXPECT_EQ(received, 0);
    ASSERT_TRUE(wait_until([&] { return received == 1; }, 5s));
    raise(SIGUSR1);
    ASSERT_TRUE(wait_until([&] { return received == 2; }, 5s));
    EXPECT_TRUE(source.Active());
}

} // namespace
