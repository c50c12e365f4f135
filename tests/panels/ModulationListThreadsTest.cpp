#include "panels/QFModulationList.h"

#include "support/ComponentSnapshot.h"
#include "support/MessagePump.h"
#include "support/MpeNoteStorm.h"
#include "support/SanitizerSlowdown.h"
#include "support/StreamingRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// Run under ThreadSanitizer and AddressSanitizer: the routing list counts, fills and repaints its
// rows while MPE notes list and unlist their connections on the audio thread, and a learn there
// replaces the link a row shows before the list hears of it; the page resets every link and asks
// whether the learn is still pending meanwhile.
TEST (ModulationListThreads, RowsRepaintDuringAnMpeNoteStormAndALearnThatReplacesTheirLink)
{
    using Source = testsupport::MpeNoteStorm::Source;
    testsupport::MpeNoteStorm fixture;
    auto& routing = fixture.routing();
    const auto release = fixture.release;

    QFModulationList list;
    list.setSize (600, 400);
    list.bind (fixture.state());

    std::atomic<bool> stop { false };
    std::thread audio (
        [&]
        {
            // Notes are released every third block, so some sound at any time.
            for (int block = 0; ! stop.load(); ++block)
                fixture.render (256, testsupport::MpeNoteStorm::block (block, 3));
        });

    const auto learned = [&]
    {
        const auto source = routing.getSourceForDestination (release);
        return source.has_value() && source->getKind() == Source::Kind::cc;
    };
    int mpeValuesSeen = 0;
    for (int round = 0; round < 30; ++round)
    {
        routing.addModulation (Source::engine (0), release);
        testsupport::deliverPendingMessages();
        ASSERT_NE (list.getRow (1), nullptr);
        EXPECT_TRUE (list.getRow (0)->nameLabel->getText().startsWith ("Modulation Engine 1"));

        routing.learnCCModulation (release);
        // The page's RESET ALL, while the learn may be replacing a link.
        routing.resetAllModulations();
        ASSERT_TRUE (
            testsupport::waitFor ([&] { return ! routing.isLearningCC(); }, 5000 * testsupport::sanitizerSlowdown));
        ASSERT_TRUE (learned());
        // The first row still shows the link the learn replaced.
        testsupport::snapshot (list);
        mpeValuesSeen += (int) list.getRow (1)->rangeLAF.valuesProvider().size();
        testsupport::deliverPendingMessages();
        EXPECT_TRUE (list.getRow (0)->nameLabel->getText().startsWith ("CC"));
        testsupport::snapshot (list);
    }
    stop = true;
    audio.join();

    EXPECT_GT (mpeValuesSeen, 0) << "the MPE row showed the sounding notes' values";
    list.unbind();
    testsupport::pumpMessagesFor (20);
}
