// What the window tells the device to prepare at each tick: the entry after
// the selected one while the run would go on, and nothing otherwise.

#include "FileList.h"
#include "MediaPlayer.h"
#include "SpeedButton.h"
#include "WindowFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

const QStringList kFiles{"a.wav", "b.wav", "c.wav"};

struct PrepareCase {
    const char *name;
    std::function<void(WindowFixture &)> act;
    // Empty: nothing is prepared.
    QString prepared;
};

TEST(PrepareNext, EachTickTellsTheEntryThatWouldFollowOrNothing)
{
    const PrepareCase cases[] = {
        {"playing the first entry", [](WindowFixture &f) { f.clickRow(0); }, "b.wav"},
        {"playing the middle entry", [](WindowFixture &f) { f.clickRow(1); }, "c.wav"},
        {"playing the last entry", [](WindowFixture &f) { f.clickRow(2); }, ""},
        {"paused", [](WindowFixture &f) { f.clickRow(0); f.clickButton(f.controls.pauseButton); }, ""},
        {"stopped", [](WindowFixture &f) { f.clickRow(0); f.clickButton(f.controls.stopButton); }, ""},
        {"resumed", [](WindowFixture &f) {
             f.clickRow(0);
             f.clickButton(f.controls.pauseButton);
             f.clickButton(f.controls.playButton);
         }, "b.wav"},
        {"after Next", [](WindowFixture &f) { f.clickRow(0); f.clickButton(f.controls.nextButton); }, "c.wav"},
        {"after Back", [](WindowFixture &f) { f.clickRow(2); f.clickButton(f.controls.backButton); }, "c.wav"},
        {"nothing open", [](WindowFixture &) {}, ""},
    };
    for (const PrepareCase &c : cases) {
        WindowFixture f(kFiles);
        c.act(f);
        f.device->preparedPath = QStringLiteral("untouched");
        f.tick();
        EXPECT_EQ(f.device->preparedPath, c.prepared.isEmpty() ? QString() : f.path(c.prepared)) << c.name;
    }
}

TEST(PrepareNext, AReloadedListRetargetsAtOnceToItsFirstEntry)
{
    WindowFixture f(kFiles);
    f.clickRow(1);
    f.tick();
    ASSERT_EQ(f.device->preparedPath, f.path("c.wav"));
    // A reload leaves nothing selected: the run would go on with the first entry.
    f.reloadList();
    EXPECT_EQ(f.controls.fileList->ItemIndex(), -1);
    EXPECT_EQ(f.device->preparedPath, f.path("a.wav"));
}

} // namespace
