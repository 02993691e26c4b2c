// The game shell and scene manager, at their guest addresses.
#pragma once

#include "runtime/guest.h"
#include "guest/data/progress/exports.h"

// ---- shared addresses ----

// The game object and the members that other game code reaches by address.
constexpr uint32_t GAME_APP = 0x132888;
enum : uint32_t {
    GAME_BOOT_STATE = 0x0,         // one-level StepState: state word
    GAME_BOOT_COUNT = 0x4,         // and its counter
    GAME_SCENE_HOLDER = 0x8,       // SceneHolder, 0x3C bytes
    GAME_SCRIPT_HOLDER = 0x44,     // ScriptHolder, 0x5C bytes
    GAME_PROGRESS = 0xA0,          // ProgressModel
    GAME_FRAME_COUNTER = 0xA4,     // the progress model's word +4
    GAME_SAVE_BLOCK = 0x13E8,      // SaveBlock, inside the progress model
    GAME_DATABASE = 0x553E8,       // GameDatabase, 0x1DC bytes
    GAME_FLOW = 0x555C4,           // FlowController, 0x168 bytes
    GAME_BGM = 0x5572C,            // BgmController, 0x28 bytes
    GAME_NOTICE = 0x55754,         // NoticePanel, 0xD0 bytes
    GAME_EXIT_CALLBACK = 0x55844,  // exit callback id
    GAME_POWER_CALLBACK = 0x55848, // power callback id
    GAME_SAVE_REQUEST = 0x5584C,   // SaveRequest bytes: operation, state, flag; argument at +0x55850
};
constexpr uint32_t SAVE_BLOCK = GAME_APP + GAME_SAVE_BLOCK; // 0x133C70

// The scene holder (GameApp +8) and the words that other game code and the
// front-end read directly.
constexpr uint32_t SCENE_HOLDER = GAME_APP + GAME_SCENE_HOLDER; // 0x132890
enum : uint32_t {
    HOLDER_CURRENT = 0,       // StepState2: the ids in place
    HOLDER_REQUESTED = 16,    // StepState2: the ids requested last
    HOLDER_SCENE = 32,        // the current Scene, 0 = none (0x1328B0)
    HOLDER_LEVEL = 36,        // the state level of both records
    HOLDER_CURRENT_ID = 40,   // the id the factory was last called with (0x1328B8)
    HOLDER_PREVIOUS_ID = 44,  // current_id before that call (0x1328BC)
    HOLDER_ARENA_LAYOUT = 48, // 0 none, 1 the large pair, 2 the small arena
    HOLDER_HANDOVER = 52,     // the word scenes 3, 5 and 7 take over
    HOLDER_SCRIPT_WAIT = 56,  // frames the pending change waited for scripts
};
// The Scene base: StepState5 at +0, the class's virtual table at +40.
constexpr uint32_t SCENE_VTABLE = 40;
constexpr uint32_t SCENE_BASE_SIZE = 44;
constexpr uint32_t SCENE_BASE_CLASS = 0xF7540;

// The power-event flag that the power callback sets and the game polls.
constexpr uint32_t SHELL_POWER_EVENT = 0xF7B40;
enum : uint32_t {
    SHELL_POWER_NONE = 0,
    SHELL_POWER_SUSPEND = 1, // a suspend was signalled
    SHELL_POWER_RESUMED = 2, // a resume completed
};

// ---- main_loop.cpp ----
void psp_func_0001DC7C();
void psp_at_0001DC98(); void psp_at_0001DCA8(); void psp_at_0001DCB0(); void psp_at_0001DCBC();
void psp_at_0001DCD8(); void psp_at_0001DCF0(); void psp_at_0001DD10(); void psp_at_0001DD28();
void psp_at_0001DD38(); void psp_at_0001DD48(); void psp_at_0001DD50(); void psp_at_0001DD60();
void psp_at_0001DD68(); void psp_at_0001DD70(); void psp_at_0001DD88(); void psp_at_0001DD9C();
void psp_at_0001DDA4(); void psp_at_0001DDB0(); void psp_at_0001DDBC(); void psp_at_0001DDC8();
void psp_at_0001DDD0(); void psp_at_0001DDE0();
void psp_func_0001DDE4();
void psp_at_0001DDEC(); void psp_at_0001DDFC(); void psp_at_0001DE18(); void psp_at_0001DE30();
void psp_at_0001DE34(); void psp_at_0001DE3C(); void psp_at_0001DE48(); void psp_at_0001DE54();
void psp_at_0001DE64(); void psp_at_0001DE74(); void psp_at_0001DE80(); void psp_at_0001DE88();
void psp_at_0001DE90(); void psp_at_0001DE98(); void psp_at_0001DEA0(); void psp_at_0001DEA8();
void psp_at_0001DEB8();

// ---- callbacks.cpp ----
void psp_func_0001C3D0(); void psp_at_0001C3F8(); void psp_at_0001C418(); void psp_at_0001C434();
void psp_func_0001C448(); void psp_at_0001C458();
void psp_func_0001C468(); void psp_at_0001C4A4(); void psp_at_0001C4B8(); void psp_at_0001C4D4();
void psp_at_0001C4E4();
void psp_func_0001C4F4(); void psp_at_0001C514(); void psp_at_0001C528();
void psp_func_0001C530();
void psp_func_0001C53C();

// ---- static_init.cpp ----
void psp_func_0001D374(); void psp_at_0001D388(); void psp_at_0001D394();
void psp_func_0001DC30(); void psp_at_0001DC4C();
void psp_func_0001DC58(); void psp_at_0001DC70();

// ---- scene_holder.cpp ----
// Steps refused because the holder's level lies outside its two-level records.
uint32_t scene_holder_refusals();
void psp_func_0001D3A0(); void psp_func_0001D448(); void psp_func_0001D490(); void psp_func_0001D4AC();
void psp_func_0001D4FC(); void psp_func_0001D638(); void psp_func_0001D9A0(); void psp_func_0001D9EC();
void psp_func_0001DB54(); void psp_func_0001DBC0(); void psp_func_0001DBF8();
void psp_at_0001D3C0(); void psp_at_0001D3D0(); void psp_at_0001D3E4(); void psp_at_0001D3F4();
void psp_at_0001D420(); void psp_at_0001D430(); void psp_at_0001D468(); void psp_at_0001D4A0();
void psp_at_0001D4D0(); void psp_at_0001D4E8(); void psp_at_0001D544(); void psp_at_0001D550();
void psp_at_0001D564(); void psp_at_0001D570(); void psp_at_0001D574(); void psp_at_0001D59C();
void psp_at_0001D5A8(); void psp_at_0001D5B0(); void psp_at_0001D5C4(); void psp_at_0001D5D0();
void psp_at_0001D5D4(); void psp_at_0001D5F8(); void psp_at_0001D604(); void psp_at_0001D618();
void psp_at_0001D61C(); void psp_at_0001D650(); void psp_at_0001D65C(); void psp_at_0001D9D0();
void psp_at_0001DA08(); void psp_at_0001DA10(); void psp_at_0001DA18(); void psp_at_0001DA50();
void psp_at_0001DA80(); void psp_at_0001DA88(); void psp_at_0001DAAC(); void psp_at_0001DAB4();
void psp_at_0001DABC(); void psp_at_0001DAC8(); void psp_at_0001DAD4(); void psp_at_0001DB00();
void psp_at_0001DB04(); void psp_at_0001DB18(); void psp_at_0001DB28(); void psp_at_0001DB38();
void psp_at_0001DB94(); void psp_at_0001DBAC(); void psp_at_0001DBEC(); void psp_at_0001DC24();

// ---- scene_factory.cpp ----
void psp_func_0001D66C(); void psp_func_0001D98C(); void psp_func_0001D6AC(); void psp_func_0001D6B4();
void psp_func_0001D6F0(); void psp_func_0001D72C(); void psp_func_0001D76C(); void psp_func_0001D7E8();
void psp_func_0001D824(); void psp_func_0001D8A0(); void psp_func_0001D8DC(); void psp_func_0001D918();
void psp_func_0001D954();
void psp_at_0001D6D0(); void psp_at_0001D6E4(); void psp_at_0001D6E8(); void psp_at_0001D70C();
void psp_at_0001D720(); void psp_at_0001D724(); void psp_at_0001D74C(); void psp_at_0001D760();
void psp_at_0001D764(); void psp_at_0001D788(); void psp_at_0001D7B0(); void psp_at_0001D7C0();
void psp_at_0001D7D0(); void psp_at_0001D7E0(); void psp_at_0001D804(); void psp_at_0001D818();
void psp_at_0001D81C(); void psp_at_0001D840(); void psp_at_0001D868(); void psp_at_0001D878();
void psp_at_0001D888(); void psp_at_0001D898(); void psp_at_0001D8BC(); void psp_at_0001D8D0();
void psp_at_0001D8D4(); void psp_at_0001D8F8(); void psp_at_0001D90C(); void psp_at_0001D910();
void psp_at_0001D934(); void psp_at_0001D948(); void psp_at_0001D94C(); void psp_at_0001D970();
void psp_at_0001D984(); void psp_at_0001D988();

// ---- state_text.cpp ----
// Refused steps: entry numbers outside the save block's entry table, and
// record selectors outside the copied record-number table.
uint32_t state_text_bad_entries();
uint32_t state_text_bad_selectors();
void psp_func_00046E74();
void psp_at_00046F10(); void psp_at_00046F50(); void psp_at_00046F74(); void psp_at_00046F98();
void psp_at_00046FA4(); void psp_at_00046FB8(); void psp_at_00046FC4(); void psp_at_00046FEC();
void psp_at_00046FF8(); void psp_at_0004700C(); void psp_at_00047018(); void psp_at_00047038();
void psp_at_00047050(); void psp_at_0004705C(); void psp_at_00047070(); void psp_at_00047088();
void psp_at_0004709C(); void psp_at_000470AC(); void psp_at_000470B0(); void psp_at_000470C8();
void psp_at_000470DC(); void psp_at_000470E0(); void psp_at_00047114(); void psp_at_0004711C();
void psp_at_0004712C(); void psp_at_00047154(); void psp_at_0004715C(); void psp_at_0004716C();
void psp_at_00047180(); void psp_at_00047194(); void psp_at_000471B0(); void psp_at_000471C4();
void psp_at_000471DC(); void psp_at_000471F0(); void psp_at_000471F8(); void psp_at_00047204();
void psp_at_00047218(); void psp_at_00047220(); void psp_at_0004722C(); void psp_at_00047240();
void psp_at_00047248(); void psp_at_00047298(); void psp_at_000472AC(); void psp_at_000472B8();
void psp_at_000472CC(); void psp_at_000472D4(); void psp_at_000472E8(); void psp_at_000472F0();
void psp_at_00047300(); void psp_at_00047314(); void psp_at_00047320(); void psp_at_00047334();
void psp_at_0004733C(); void psp_at_0004734C(); void psp_at_00047360(); void psp_at_0004736C();
void psp_at_00047380(); void psp_at_00047388(); void psp_at_00047398(); void psp_at_000473AC();
void psp_at_000473B8(); void psp_at_000473CC(); void psp_at_000473D4(); void psp_at_000473E8();
void psp_at_000473F0(); void psp_at_00047438(); void psp_at_00047440(); void psp_at_00047448();
void psp_at_00047464(); void psp_at_0004746C(); void psp_at_00047494(); void psp_at_000474AC();
void psp_at_000474B8(); void psp_at_000474CC(); void psp_at_000474D4(); void psp_at_000474F4();
void psp_at_0004750C(); void psp_at_00047518(); void psp_at_0004752C(); void psp_at_00047534();
void psp_at_00047550(); void psp_at_00047564(); void psp_at_0004756C(); void psp_at_00047578();
void psp_at_0004758C(); void psp_at_00047594(); void psp_at_000475A0(); void psp_at_000475B8();
void psp_at_000475C4(); void psp_at_000475D8(); void psp_at_000475E0(); void psp_at_000475EC();
void psp_at_0004760C(); void psp_at_00047620(); void psp_at_00047628(); void psp_at_00047634();
void psp_at_00047650(); void psp_at_00047658(); void psp_at_00047664(); void psp_at_00047678();

// ---- game_app.cpp ----

// Boot fields of the game object (boot_loading.cpp fills them).
enum : uint32_t {
    GAME_BOOT_HANDLES = 0x55824, // three resource handles
    GAME_BOOT_GROUP = 0x55830,   // the resource group's key
    GAME_BOOT_FILE = 0x55834,    // a boot file request, open after boot
    GAME_BOOT_ARCHIVE = 0x55838, // the boot archive request
    GAME_BOOT_FILE2 = 0x5583C,   // a second boot file request, 0 once closed
    GAME_BOOT_RESIDENT = 0x55840, // the resident file's key
};
constexpr uint32_t BOOT_ARENA = 0x600; // heap arena of the boot data

void psp_func_0001AE34(); void psp_body_0001AE34(uint32_t entry);
void psp_at_0001AE58(); void psp_at_0001AE68(); void psp_at_0001AE70(); void psp_at_0001AE78();
void psp_at_0001AE80(); void psp_at_0001AFE8(); void psp_at_0001B00C(); void psp_at_0001B024();
void psp_at_0001B070(); void psp_at_0001B088(); void psp_at_0001B0A0(); void psp_at_0001B0D8();
void psp_at_0001B0F0(); void psp_at_0001B12C(); void psp_at_0001B144(); void psp_at_0001B180();
void psp_at_0001B198(); void psp_at_0001B220(); void psp_at_0001B230();
void psp_func_0001B234(); void psp_body_0001B234(uint32_t entry);
void psp_at_0001B240(); void psp_at_0001B258(); void psp_at_0001B270(); void psp_at_0001B288();
void psp_at_0001B2CC();
void psp_func_0001B2E8(); void psp_body_0001B2E8(uint32_t entry);
void psp_at_0001B330(); void psp_at_0001B358(); void psp_at_0001B368(); void psp_at_0001B374();
void psp_at_0001B380(); void psp_at_0001B38C(); void psp_at_0001B3A4();
void psp_func_0001B3B8(); void psp_body_0001B3B8(uint32_t entry);
void psp_at_0001B3D0(); void psp_at_0001B3E4(); void psp_at_0001B3F4();
void psp_func_0001B55C(); void psp_body_0001B55C(uint32_t entry);
void psp_at_0001B588(); void psp_at_0001B5AC(); void psp_at_0001B5C4();
void psp_func_0001BD0C(); void psp_body_0001BD0C(uint32_t entry); void psp_at_0001BD1C();
void psp_func_0001BD28(); void psp_body_0001BD28(uint32_t entry);
void psp_at_0001BD50(); void psp_at_0001BD58(); void psp_at_0001BD60(); void psp_at_0001BD70();
void psp_at_0001BD88();
void psp_func_0001BD9C(); void psp_body_0001BD9C(uint32_t entry);
void psp_at_0001BDB4(); void psp_at_0001BDBC();

// ---- boot_loading.cpp ----
void psp_func_0001B5D8(); void psp_body_0001B5D8(uint32_t entry);
void psp_at_0001B62C(); void psp_at_0001B650(); void psp_at_0001B670(); void psp_at_0001B690();
void psp_at_0001B6B8(); void psp_at_0001B6E8(); void psp_at_0001B70C(); void psp_at_0001B724();
void psp_at_0001B73C(); void psp_at_0001B754(); void psp_at_0001B77C(); void psp_at_0001B798();
void psp_at_0001B7AC(); void psp_at_0001B7C4(); void psp_at_0001B7CC(); void psp_at_0001B7D4();
void psp_at_0001B7DC(); void psp_at_0001B7E4(); void psp_at_0001B7F8(); void psp_at_0001B800();
void psp_at_0001B80C(); void psp_at_0001B828(); void psp_at_0001B850(); void psp_at_0001B860();
void psp_at_0001B870(); void psp_at_0001B880(); void psp_at_0001B890(); void psp_at_0001B8A4();
void psp_at_0001B8C4(); void psp_at_0001B8DC(); void psp_at_0001B8E8(); void psp_at_0001B8F0();
void psp_at_0001B8FC(); void psp_at_0001B92C();

// ---- save_defaults.cpp ----

// The six party-map blocks of the save block and its option words.
constexpr uint32_t SAVE_PARTY_MAPS = SAVE_BLOCK + 0x748; // 0x1343B8
constexpr uint32_t SAVE_OPTIONS = SAVE_BLOCK + 0x53C20; // five words, 0x187890
constexpr uint32_t SAVE_NAME_TABLE_OPTION = SAVE_OPTIONS + 4; // 0x187894

// Refused steps of the party-map copy; each kind is logged once ("shell: ...")
// and counted.
enum SaveDefaultsRefusal {
    SAVE_REFUSE_MAP_TOO_LONG, // an entry longer than its block: only the block is filled
    SAVE_REFUSE_MAP_NO_DATA,  // an entry without data: its block is left as it was
    SAVE_REFUSE_KINDS,
};
uint32_t save_defaults_refusals(SaveDefaultsRefusal kind);

void psp_func_0001B95C(); void psp_body_0001B95C(uint32_t entry);
void psp_at_0001B9AC(); void psp_at_0001B9CC(); void psp_at_0001B9EC(); void psp_at_0001BA0C();
void psp_at_0001BA2C(); void psp_at_0001BA4C(); void psp_at_0001BA70(); void psp_at_0001BA88();
void psp_at_0001BA98(); void psp_at_0001BAA8(); void psp_at_0001BAB8(); void psp_at_0001BAC8();
void psp_at_0001BAD8(); void psp_at_0001BAEC(); void psp_at_0001BAFC(); void psp_at_0001BB0C();
void psp_at_0001BB20(); void psp_at_0001BB30(); void psp_at_0001BB40(); void psp_at_0001BB54();
void psp_at_0001BB64(); void psp_at_0001BB74(); void psp_at_0001BB88(); void psp_at_0001BB98();
void psp_at_0001BBA8(); void psp_at_0001BBD0(); void psp_at_0001BBDC(); void psp_at_0001BBE8();
void psp_at_0001BBF4(); void psp_at_0001BC00(); void psp_at_0001BC0C(); void psp_at_0001BC18();
void psp_func_0001BC48();
void psp_func_0001BC98(); void psp_body_0001BC98(uint32_t entry);
void psp_at_0001BCDC(); void psp_at_0001BCE8(); void psp_at_0001BD00();
