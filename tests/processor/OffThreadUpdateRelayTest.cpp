/*
 * Sends notes to relays from threads other than the message thread, then pumps the message loop on
 * the test's own thread and checks how many updates came out. Notes sent before the pump are
 * expected to merge into one update per relay. The order matters throughout: the sending thread is
 * joined first, then the loop runs until the awaited update arrives, then a little longer so that
 * a surplus one would be counted.
 */
#include "processor/OffThreadUpdateRelay.h"
#include "ProcessorTestSupport.h"
#include "RealtimeGuard.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <thread>

using namespace blyx;

namespace
{
    // Counts the updates a relay delivers, and whether any arrived off the message thread.
    struct Recipient
    {
        int updates = 0;
        bool offMessageThread = false;
        // Declared after the counters its callback writes, so it is built last and destroyed
        // first. The callback holds this, so a Recipient must stay at its address: the tests build
        // it in place, in an array or behind a unique_ptr.
        OffThreadUpdateRelay relay{[this]
                                   {
                                       ++updates;
                                       offMessageThread = offMessageThread || ! juce::MessageManager::existsAndIsCurrentThread();
                                   }};
    };

    void notifyFromAnotherThread (std::initializer_list<OffThreadUpdateRelay*> relays, int times = 1)
    {
        std::thread automation ([&]
                                {
                                    for (int i = 0; i < times; ++i)
                                        for (auto* relay : relays)
                                            relay->notify(); });
        // Once this returns, every note has been sent, and the captured references and the
        // caller's list are no longer in use.
        automation.join();
    }
} // namespace

TEST (OffThreadUpdateRelay, NotesTakeNoLockNorAllocationAndCoalesceIntoOneUpdateOnTheMessageThread)
{
    Recipient recipient;
    test::RealtimeGuard::Counts counts;

    std::thread audio ([&]
                       {
                           // The guard counts for the thread that holds it, so it is made here,
                           // after the thread has started and before the first note.
                           test::RealtimeGuard guard;
                           for (int i = 0; i < 1000; ++i)
                               recipient.relay.notify();
                           counts = guard.counts(); });
    audio.join();

    // Without the guard (a sanitizer build) the counts stay 0.
    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.deallocations, 0);
    EXPECT_EQ (counts.locks, 0);

    // The message thread was not looking while the notes came, so they make one update.
    ASSERT_TRUE (test::pumpMessagesUntil ([&]
                                          { return recipient.updates > 0; }));
    // The wait above ends at the first update; these 100 ms let a second one show itself.
    test::pumpMessagesFor (100);
    EXPECT_EQ (recipient.updates, 1);
    EXPECT_FALSE (recipient.offMessageThread);

    // Delivered, the relay listens again.
    notifyFromAnotherThread ({&recipient.relay});
    ASSERT_TRUE (test::pumpMessagesUntil ([&]
                                          { return recipient.updates == 2; }));
    test::pumpMessagesFor (100);
    EXPECT_EQ (recipient.updates, 2);
}

TEST (OffThreadUpdateRelay, InstancesShareOneWorkerYetEachHearsOnlyItsOwnNotesAndNoneOnceStopped)
{
    // The middle relay gets no note at first, so an update delivered to the wrong instance would
    // show in its count.
    std::array<Recipient, 3> recipients;
    notifyFromAnotherThread ({&recipients[0].relay, &recipients[2].relay}, 5);
    ASSERT_TRUE (test::pumpMessagesUntil ([&]
                                          { return recipients[0].updates > 0 && recipients[2].updates > 0; }));
    test::pumpMessagesFor (100);
    EXPECT_EQ (recipients[0].updates, 1);
    EXPECT_EQ (recipients[1].updates, 0);
    EXPECT_EQ (recipients[2].updates, 1);

    // A note already on its way when the owner stops is dropped too.
    recipients[2].relay.notify();
    recipients[2].relay.stop();
    // Relay 1 still runs, so its update shows that the stop left its neighbour working. Relay 2
    // keeps the count of 1 it had before the stop.
    notifyFromAnotherThread ({&recipients[1].relay, &recipients[2].relay});
    ASSERT_TRUE (test::pumpMessagesUntil ([&]
                                          { return recipients[1].updates > 0; }));
    test::pumpMessagesFor (100);
    EXPECT_EQ (recipients[1].updates, 1);
    EXPECT_EQ (recipients[2].updates, 1);
}

TEST (OffThreadUpdateRelay, WorkerEndsWithTheLastInstanceAndStartsAgainWithTheNext)
{
    // Each round holds the sole relay, so the second and third rounds need delivery to work again
    // after the last instance has gone.
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        auto recipient = std::make_unique<Recipient>();
        notifyFromAnotherThread ({&recipient->relay});
        ASSERT_TRUE (test::pumpMessagesUntil ([&]
                                              { return recipient->updates == 1; }));

        // Gone with a note pending: its update must never reach the freed recipient.
        recipient->relay.notify();
        recipient.reset();
        // Gives a late update time to run; touching the freed recipient could then show as a crash
        // or a sanitizer report.
        test::pumpMessagesFor (50);
    }
}
