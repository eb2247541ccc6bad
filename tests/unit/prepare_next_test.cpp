// What the window tells the device to prepare at each tick: the entry after
// the selected one while the run would go on, and nothing otherwise.

#include "FormFixture.h"
#include "TFileListBox.h"
#include "TMediaPlayer.h"
#include "TSpeedButton.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

const QStringList kFiles{"a.wav", "b.wav", "c.wav"};

struct PrepareCase {
    const char *name;
    std::function<void(FormFixture &)> act;
    // Empty: nothing is prepared.
    QString prepared;
};

TEST(PrepareNext, EachTickTellsTheEntryThatWouldFollowOrNothing)
{
    const PrepareCase cases[] = {
        {"playing the first entry", [](FormFixture &f) { f.clickRow(0); }, "b.wav"},
        {"playing the middle entry", [](FormFixture &f) { f.clickRow(1); }, "c.wav"},
        {"playing the last entry", [](FormFixture &f) { f.clickRow(2); }, ""},
        {"paused", [](FormFixture &f) { f.clickRow(0); f.clickButton(f.form->btnPause); }, ""},
        {"stopped", [](FormFixture &f) { f.clickRow(0); f.clickButton(f.form->btnStop); }, ""},
        {"resumed", [](FormFixture &f) {
             f.clickRow(0);
             f.clickButton(f.form->btnPause);
             f.clickButton(f.form->btnPlay);
         }, "b.wav"},
        {"after Next", [](FormFixture &f) { f.clickRow(0); f.clickButton(f.form->btnNext); }, "c.wav"},
        {"after Back", [](FormFixture &f) { f.clickRow(2); f.clickButton(f.form->btnBack); }, "c.wav"},
        {"nothing open", [](FormFixture &) {}, ""},
    };
    for (const PrepareCase &c : cases) {
        FormFixture f(kFiles);
        c.act(f);
        f.device->preparedPath = QStringLiteral("untouched");
        f.tick();
        EXPECT_EQ(f.device->preparedPath, c.prepared.isEmpty() ? QString() : f.path(c.prepared)) << c.name;
    }
}

TEST(PrepareNext, AReloadedListRetargetsAtOnceToItsFirstEntry)
{
    FormFixture f(kFiles);
    f.clickRow(1);
    f.tick();
    ASSERT_EQ(f.device->preparedPath, f.path("c.wav"));
    // A reload leaves nothing selected: the run would go on with the first entry.
    f.form->FileListBox1->Update();
    EXPECT_EQ(f.form->FileListBox1->ItemIndex(), -1);
    EXPECT_EQ(f.device->preparedPath, f.path("a.wav"));
}

} // namespace
