// Ctrl and Alt on their way to the machine: held until the next key says
// whether they began a host key, then either the window's alone or handed on first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/window/modifier_hold.h"
#include "support/named_rows.h"

namespace {
// Log of what ToMachine receives. It is global because the callback is a plain function that
// carries no state of its own; each case clears it first.
std::vector<std::string> Machine;

// Writes a press as + and a release as - before the decimal scancode, so left Ctrl (224) going
// down is "+224". Repeats are not marked.
void ToMachine(const SDL_KeyboardEvent& event) {
    Machine.push_back(std::string(event.type == SDL_KEYDOWN ? "+" : "-") + std::to_string(event.keysym.scancode));
}

struct Key {
    bool down;
    SDL_Scancode key;
    bool host;   // the window takes it as its own
    bool repeat = false;
};

struct HoldCase {
    const char* name;
    std::vector<Key> keys;
    std::vector<std::string> machine;   // what the machine gets, in order
};
class ModifierHold : public ::testing::TestWithParam<HoldCase> {};

TEST_P(ModifierHold, HandsTheMachineOnlyItsOwnKeys) {
    // The hold's state lives outside the fixture, and CtrlAndAltBeforeAShowKey ends with keys
    // still down, so it is reset before each case.
    ForgetHeldModifiers();
    Machine.clear();
    for (const Key& k : GetParam().keys) {
        SDL_KeyboardEvent event{};
        event.type = k.down ? SDL_KEYDOWN : SDL_KEYUP;
        event.repeat = k.repeat ? 1 : 0;
        event.keysym.scancode = k.key;
        PassKeyEvent(event, k.host, ToMachine);
    }
    EXPECT_EQ(Machine, GetParam().machine);
}

constexpr SDL_Scancode Ctrl = SDL_SCANCODE_LCTRL, Alt = SDL_SCANCODE_LALT, F8 = SDL_SCANCODE_F8, A = SDL_SCANCODE_A;
const std::string C = std::to_string(Ctrl), L = std::to_string(Alt), K = std::to_string(A);

// In AltLetGoBeforeTheCtrlsHostKey both presses are held back. Alt's release hands on its press
// and release (+226, -226), then F8 claims Ctrl, so neither Ctrl's press nor its later release
// reaches the machine. A modifier's own repeat, as in HeldCtrlRepeatsAndTwoHostKeys, does not
// count as the next key and hands nothing on.
INSTANTIATE_TEST_SUITE_P(
    Keys, ModifierHold,
    ::testing::Values(
        HoldCase{"HostKeyTakesItsCtrl", {{true, Ctrl, false}, {true, F8, true}, {false, F8, true}, {false, Ctrl, false}}, {}},
        HoldCase{"HeldCtrlRepeatsAndTwoHostKeys",
                 {{true, Ctrl, false}, {true, Ctrl, false, true}, {true, F8, true}, {false, F8, true}, {true, Ctrl, false, true},
                  {true, F8, true}, {false, F8, true}, {false, Ctrl, false}},
                 {}},
        HoldCase{"CtrlAndAShowKey", {{true, Ctrl, false}, {true, A, false}, {false, A, false}, {false, Ctrl, false}}, {"+" + C, "+" + K, "-" + K, "-" + C}},
        HoldCase{"CtrlTappedAlone", {{true, Ctrl, false}, {false, Ctrl, false}}, {"+" + C, "-" + C}},
        HoldCase{"CtrlAndAltBeforeAShowKey", {{true, Ctrl, false}, {true, Alt, false}, {true, A, false}}, {"+" + C, "+" + L, "+" + K}},
        HoldCase{"AltLetGoBeforeTheCtrlsHostKey",
                 {{true, Alt, false}, {true, Ctrl, false}, {false, Alt, false}, {true, F8, true}, {false, Ctrl, false}}, {"+" + L, "-" + L}},
        HoldCase{"ShowKeyAloneGoesStraight", {{true, A, false}, {false, A, false}}, {"+" + K, "-" + K}}),
    RowName());
}  // namespace
