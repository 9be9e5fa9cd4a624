// The bindable actions and their stored shortcuts, against the real preference file.
#include "app/hotkeys/HotAction.h"

#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Checks the action list, how stored text turns into a key combination, and how assigning one
// action changes another. The name test works on the fixed list alone, while the fixture tests
// write preferences through key() and read them back through HotActions::combo(). They share one
// process-wide store, so the fixture removes every action's value before and after each test. An
// absent value means the built-in combination, and an empty one means deliberately none; most
// expectations here rest on that difference.
constexpr std::uint32_t controlShift = KeyCombo::control | KeyCombo::shift;

QString key(HotAction action)
{
    return QLatin1String(PrefKey::hotkeyPrefix) + HotActions::rawValue(action);
}

class HotActionPrefs : public testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear()
    {
        // Removing a value, rather than setting it empty, is what brings the built-in combinations
        // back.
        for (HotAction action : HotActions::all())
            PrefStore::shared().remove(key(action));
    }
};

void PrintTo(const std::optional<KeyCombo>& combo, std::ostream* out)
{
    *out << (combo ? combo->stored().toStdString() : std::string("none"));
}

} // namespace

TEST(HotAction, NamesRoundTripInTheirFixedOrder)
{
    const auto& all = HotActions::all();
    ASSERT_EQ(all.size(), 22u);
    std::set<QString> raws, titles;
    for (std::size_t i = 0; i < all.size(); ++i) {
        // The enum values must run from 0 without gaps, in the same order as the list.
        EXPECT_EQ(static_cast<std::size_t>(all[i]), i);
        EXPECT_EQ(HotActions::fromRaw(HotActions::rawValue(all[i])), all[i]);
        raws.insert(HotActions::rawValue(all[i]));
        titles.insert(HotActions::title(all[i]));
    }
    EXPECT_EQ(raws.size(), 22u);
    EXPECT_EQ(titles.size(), 22u);
    EXPECT_EQ(HotActions::rawValue(HotAction::recArea), "recArea");
    EXPECT_EQ(HotActions::title(HotAction::areaUpload), "Область — загрузить и дать ссылку");
    // Lookup is case-sensitive: "area" is a raw name, "Area" is not.
    EXPECT_EQ(HotActions::fromRaw("Area"), std::nullopt);
    EXPECT_EQ(HotActions::fromRaw(""), std::nullopt);
}

TEST_F(HotActionPrefs, FreshPreferencesBindTheEightBuiltInCombinations)
{
    std::map<HotAction, std::optional<KeyCombo>> bound;
    for (HotAction action : HotActions::all()) {
        if (const auto combo = HotActions::combo(action))
            bound[action] = combo;
    }
    const std::map<HotAction, std::optional<KeyCombo>> expected {
        {HotAction::clipboard, KeyCombo {9, KeyCombo::shift | KeyCombo::command}},
        {HotAction::area, KeyCombo {21, controlShift}},
        {HotAction::screen, KeyCombo {22, controlShift}},
        {HotAction::window, KeyCombo {23, controlShift}},
        {HotAction::recArea, KeyCombo {26, controlShift}},
        {HotAction::recWindow, KeyCombo {28, controlShift}},
        {HotAction::recScreen, KeyCombo {25, controlShift}},
        {HotAction::recPause, KeyCombo {29, controlShift}},
    };
    EXPECT_EQ(bound, expected);
}

TEST_F(HotActionPrefs, StoredValueParsesIntoACombinationOrNone)
{
    struct Case {
        std::optional<QString> stored; // nullopt: absent
        std::optional<KeyCombo> expected;
    };
    const KeyCombo builtIn {21, controlShift};
    // Empty fields and fields that are no unsigned 32-bit number are dropped, then exactly two
    // must remain. So "21::4608" gives 21 and 4608, "-1:4608" keeps only one field and gives none,
    // and "21:4608:1" keeps three and gives none. 4294967295 is the largest key that still fits.
    const std::vector<Case> cases {
        {std::nullopt, builtIn},
        {QString(), std::nullopt},
        {"21:4608", builtIn},
        {"96:0", KeyCombo {96, 0}},
        {"21", std::nullopt},
        {"a:b", std::nullopt},
        {"21:4608:1", std::nullopt},
        {"21::4608", builtIn},
        {":21:4608:", builtIn},
        {"21:x:4608", builtIn}, // a field that is no number is dropped
        {"-1:4608", std::nullopt},
        {"4294967296:1", std::nullopt},
        {"4294967295:1", KeyCombo {4294967295u, 1}},
        {" 21:4608", std::nullopt},
        {"0x15:4608", std::nullopt},
    };
    for (const Case& c : cases) {
        if (c.stored)
            PrefStore::shared().set(key(HotAction::area), *c.stored);
        else
            PrefStore::shared().remove(key(HotAction::area));
        EXPECT_EQ(HotActions::combo(HotAction::area), c.expected) << (c.stored ? c.stored->toStdString() : "absent");
    }
}

TEST_F(HotActionPrefs, AssignTakesTheCombinationAwayFromItsOwner)
{
    // "area" holds this only as its built-in, with nothing stored. Taking it away must therefore
    // write an empty value; with the key merely absent, the built-in would still apply and two
    // actions would share the combination.
    const KeyCombo ctrlShift4 {21, controlShift};
    HotActions::assign(HotAction::text, ctrlShift4);
    EXPECT_EQ(PrefStore::shared().string(key(HotAction::area)), "");
    EXPECT_TRUE(PrefStore::shared().contains(key(HotAction::area)));
    EXPECT_EQ(PrefStore::shared().string(key(HotAction::text)), "21:4608");
    EXPECT_EQ(HotActions::combo(HotAction::area), std::nullopt);
    EXPECT_EQ(HotActions::combo(HotAction::text), ctrlShift4);

    // A stored combination is taken away the same way.
    const KeyCombo f5 {96, KeyCombo::control};
    HotActions::assign(HotAction::timer, f5);
    HotActions::assign(HotAction::voice, f5);
    EXPECT_EQ(HotActions::combo(HotAction::timer), std::nullopt);
    EXPECT_EQ(HotActions::combo(HotAction::voice), f5);

    // Assigning none frees nothing else.
    HotActions::assign(HotAction::voice, std::nullopt);
    EXPECT_EQ(PrefStore::shared().string(key(HotAction::voice)), "");
    EXPECT_EQ(HotActions::combo(HotAction::text), ctrlShift4);
    // This one is still the built-in, as nothing was ever stored for "screen".
    EXPECT_EQ(HotActions::combo(HotAction::screen), (KeyCombo {22, controlShift}));

    // Reassigning an action's own combination keeps it.
    HotActions::assign(HotAction::text, ctrlShift4);
    EXPECT_EQ(HotActions::combo(HotAction::text), ctrlShift4);

    // Removing the stored value brings the built-in one back.
    PrefStore::shared().remove(key(HotAction::area));
    // "text" still stores the same combination here. Reading looks at one action's own value and
    // does not settle clashes; only assign() does that.
    EXPECT_EQ(HotActions::combo(HotAction::area), ctrlShift4);
}
