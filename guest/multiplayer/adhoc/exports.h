// The ad-hoc networking's entries that the other directories call: the
// network start-up and sessions, the link layer's messages and flag words,
// and the peer table's queries. Most of them ignore a0 and work on the
// AdhocLink at 0x196C00.
#pragma once

#include <cstdint>

namespace multiplayer_adhoc {

// Matching, the link object, network start-up and sessions.
constexpr uint32_t PUBLISH_HELLO = 0x00018D7C;   // a0 not read; v0 = the firmware's result
constexpr uint32_t LINK_INIT = 0x00018FA4;       // a0 = AdhocLink; run once by the main loop
constexpr uint32_t NETWORK_STEP = 0x000195F0;    // a0 = AdhocLink; run every frame by the main loop
constexpr uint32_t REMOVE_HOST = 0x000199D8;     // a0 = AdhocLink, a1 = host index, a2 = compaction flag
constexpr uint32_t NUMBER_PLAYERS = 0x00019CCC;  // a0 = AdhocLink: player ids and the player count
constexpr uint32_t NET_START = 0x00019DB4;       // v0 = the start-up's result
constexpr uint32_t START_AS_HOST = 0x00019DD4;
constexpr uint32_t START_AS_GUEST = 0x00019E00;
constexpr uint32_t LEAVE_GROUP = 0x00019E28;     // posts job 14
constexpr uint32_t NET_SHUTDOWN = 0x00019E4C;
constexpr uint32_t JOIN_HOST = 0x00019E70;       // a1 = host index; v0 = 0 or a negative code

// Link messages.
constexpr uint32_t LINK_SEND = 0x00019EB8;      // a1 = slot or -1 (every slot), a2 = bytes, a3 = length
constexpr uint32_t BUILD_MESSAGE = 0x00019F7C;  // a1 = header, a2 = digest, a3 = payload, t0 = length, t1 = type
constexpr uint32_t SEND_CONTROL = 0x0001A1B4;   // a1 = slot or -1, a2 = type, a3, t0, t1, t2 = the four words

// The peer table.
constexpr uint32_t SET_PEER = 0x0001A230;    // a1 = slot, a2 = state, a3 = &MAC address or 0
constexpr uint32_t PEER_STATE = 0x0001A2D4;  // a1 = slot; v0 = its state word

// The link layer's flag words: a0 = LinkLayer, a1 = flag index.
constexpr uint32_t FLAG_SET = 0x0001A2F4;             // sets the word and tells every slot
constexpr uint32_t FLAG_AGREEMENT_STEP = 0x0001A33C;  // v0 = 0 all present peers agree, 1 one missing, 2 no peer
constexpr uint32_t FLAG_READY_REQUEST = 0x0001A440;
constexpr uint32_t FLAG_STATE = 0x0001A4A8;           // v0 = 2 for 0xFFFF, 1 above 0, else 0
constexpr uint32_t FLAG_CLEAR = 0x0001A4E0;           // a1 < 0 clears all ten words

// The link layer's senders and session.
constexpr uint32_t EVENT_SEND_STEP = 0x0001A518;  // a0 = LinkLayer: sends the event word every 31st call
constexpr uint32_t SEND_REQUEST = 0x0001A5C8;     // a1 = message type; starts the reply wait
constexpr uint32_t REPLY_WAIT_STEP = 0x0001A614;  // v0 = 1 once the reply wait has run out
constexpr uint32_t REPLY_WAIT_CLEAR = 0x0001A660;
constexpr uint32_t LINK_START = 0x0001A670;       // a0 = LinkLayer, a1 = link mode
constexpr uint32_t LINK_STOP = 0x0001A6AC;        // a0 = LinkLayer

// Link queries.
constexpr uint32_t IS_HOST = 0x0001A6D8;           // v0 = 1 when the local slot is 0
constexpr uint32_t SLOT_PRESENT = 0x0001A6FC;      // a1 = slot; v0 = 1 when its state is above 0
constexpr uint32_t HOST_SLOT = 0x0001A738;         // v0 = 0
constexpr uint32_t SLOT_OF_PLAYER = 0x0001A748;    // a1 = player id; v0 = the slot, 0 when none has it
constexpr uint32_t PLAYER_OF_SLOT = 0x0001A780;    // a1 = slot; v0 = its player id
constexpr uint32_t LOCAL_PLAYER_ID = 0x0001A7A0;   // v0 = the local slot's player id
constexpr uint32_t LINK_DOWN = 0x0001A7C4;         // v0 = 1 while the link is not established
constexpr uint32_t PLAYER_PRESENT = 0x0001A7E8;    // a1 = player id; v0 = 1 when that player is in the link
constexpr uint32_t DEPARTED_PLAYERS = 0x0001A850;  // v0 = the number of players who dropped out
constexpr uint32_t LINK_IDLE = 0x0001A894;         // returns at once

// The link layer's own message types, the word at +8 of a link message.
// They are decimal numbers: 80000001 is 0x04C4B401. Every other type is
// one of the game's own, which the link layer hands to its receivers.
namespace msg {
constexpr uint32_t PEERS_REQUEST = 80000001; // words 0: the receiver answers with its peer table
constexpr uint32_t PEER_TABLE = 80000002;    // the sender's four peer records
constexpr uint32_t KEEPALIVE = 80000004;     // words 0
constexpr uint32_t FLAG_SET = 80000006;      // a = flag index, b = value
constexpr uint32_t FLAG_READY = 80000007;    // a = flag index: the receiver marks the sender's bit
constexpr uint32_t EVENT_WORD = 80000008;    // a = the sender's event word
constexpr uint32_t FLAG_MARK = 80000009;     // a = flag index: the receiver sets it to 0xFFFF
} // namespace msg

// ---- the records other directories read and write ----

namespace adhoc_link {
constexpr uint32_t JOB_IDLE = 0;
constexpr uint32_t JOB_ERROR_WAIT = 9;
constexpr uint32_t JOB_GUEST_UP = 10;
constexpr uint32_t JOB_SEARCH = 10;
constexpr uint32_t JOB_FAILED = 12;
constexpr uint32_t JOB_JOIN_FAILED = 12;
constexpr uint32_t JOB_JOINED = 15;
constexpr uint32_t JOB_HOSTING = 0x13;
constexpr uint32_t JOB_HOST_UP = 0x13;
constexpr uint32_t MATCHING = 0xE4C;
} // namespace adhoc_link

namespace globals {
constexpr uint32_t ADHOC_LINK = 0x196C00;
constexpr uint32_t LINK_HELLO = 0x196C04;
constexpr uint32_t IS_HOST = 0x196C88; // u32
constexpr uint32_t LINK_HELLO_VALUE_A = 0x196C90; // u32
constexpr uint32_t LINK_HELLO_VALUE_B = 0x196C94; // u32
constexpr uint32_t ADHOC_LINK_CURSOR = 0x196CA0;
constexpr uint32_t LINK_PEERS = 0x196CB4;
constexpr uint32_t MAC = 0x196CB8;
constexpr uint32_t LINK_LOCAL_SLOT = 0x196D0C;
constexpr uint32_t PLAYER_COUNT = 0x196D10; // s32
constexpr uint32_t LINK_HOSTS = 0x196D14;
constexpr uint32_t LINK_LAYER = 0x1991D8;
constexpr uint32_t EVENT_OUT = 0x199204; // u32
constexpr uint32_t EVENT_IN = 0x199208; // u32
constexpr uint32_t REPLY_WAIT = 0x199210; // u32
constexpr uint32_t RECEIVER_A = 0x199224; // u32
constexpr uint32_t LINK_LAYER_RECEIVER_B = 0x199228; // u32
} // namespace globals

namespace host_record {
constexpr uint32_t STATE = 0; // s32
constexpr uint32_t MAC = 4;
constexpr uint32_t HELLO = 12;
constexpr uint32_t HELLO_FREE_BYTES = 0x80;
constexpr uint32_t HELLO_TEXT_BYTES = 0x88;
constexpr uint32_t HELLO_HOST_STATE = 0x8C; // s32
constexpr uint32_t HELLO_MEMBER_COUNT = 0x94; // s16
constexpr uint32_t HELLO_N1 = 0x94; // u16
constexpr uint32_t HELLO_N2 = 0x96; // u16
constexpr uint32_t HELLO_VALUE_A = 0x98; // u32
constexpr uint32_t HELLO_VALUE_B = 0x9C; // u32
constexpr uint32_t SIZE = 0xA0;
} // namespace host_record

namespace peer_record {
constexpr uint32_t SLOTS = 4;
constexpr uint32_t MAC = 4;
constexpr uint32_t SIZE = 0x14;
constexpr uint32_t STATE_TIMED_OUT = 0xFFFFFFF6;
} // namespace peer_record

} // namespace multiplayer_adhoc
