/*
 * Fills the firmware call table with the entries this game needs on top of the general modules.
 * Two constant lists hold the data: kNamed pairs a function's NID with its module, its name and
 * the handler that serves it, while kNetwork holds bare NIDs that share one failing handler.
 * rivo2_hle_register walks both lists once at start-up and keeps no state of its own. The handlers
 * are written elsewhere in the runtime, so supporting another function means writing its handler
 * and adding one row here.
 */
#include "runtime/hle/game_table.h"

#include "runtime/hle.h"
#include "runtime/hle/atrac.h"
#include "runtime/hle/dialogs.h"
#include "runtime/hle/display.h"
#include "runtime/hle/game_handlers.h"
#include "runtime/hle/savedata.h"

#include <cstddef>
#include <cstdint>

namespace {

// One row of kNamed. The rows are filled by position, so the order of these fields must match the
// order inside the braces. The module and the function name have the same type, so swapping the
// two in a row would still compile and register the names the wrong way round.
struct GameRegistration {
    // The number the game's import carries for the function. It is typed by hand next to the name,
    // and nothing here checks that the two belong together.
    uint32_t nid;
    // This and the function name point at string literals, which live for the whole run, so a row
    // owns nothing and nothing has to be freed.
    const char* module;
    const char* function;
    // Takes no arguments and returns nothing: a handler finds the guest's arguments in the CPU
    // registers and leaves its result there. That is why functions with quite different parameters
    // can share hle_ok, which cannot tell which row led to it.
    PspHleHandler handler;
};

} // namespace

// Registration order is search order, and none of these NIDs belongs to
// another module, so each row appends an entry.
static const GameRegistration kNamed[] = {
    {0x1B4217BC, "SysMemUserForUser", "sceKernelSetCompiledSdkVersion603_605", hle_ok},
    {0xA089ECA4, "Kernel_Library", "sceKernelMemset", hle_KernelMemset},
    {0x1839852A, "Kernel_Library", "sceKernelMemcpy", hle_KernelMemcpy},
    {0xBEA46419, "Kernel_Library", "sceKernelLockLwMutex", hle_LockLwMutex},
    {0x15B6446B, "Kernel_Library", "sceKernelUnlockLwMutex", hle_UnlockLwMutex},
    {0x19CFF145, "ThreadManForUser", "sceKernelCreateLwMutex", hle_CreateLwMutex},
    {0x60107536, "ThreadManForUser", "sceKernelDeleteLwMutex", hle_DeleteLwMutex},
    {0xC07BB470, "ThreadManForUser", "sceKernelCreateFpl", hle_CreateFpl},
    {0xED1410E0, "ThreadManForUser", "sceKernelDeleteFpl", hle_DeleteFpl},
    {0xD979E9BF, "ThreadManForUser", "sceKernelAllocateFpl", hle_AllocateFpl},
    {0xF6414A71, "ThreadManForUser", "sceKernelFreeFpl", hle_FreeFpl},
    {0x3EE30821, "UtilsForUser", "sceKernelDcacheWritebackRange", hle_ok},
    {0xE95A012B, "IoFileMgrForUser", "sceIoIoctlAsync", hle_ok},
    {0xBD2F1094, "LoadExecForUser", "sceKernelLoadExec", hle_LoadExec},
    {0xC6183D47, "sceUmdUser", "sceUmdActivate", hle_UmdActivate},
    {0x8EF08FCE, "sceUmdUser", "sceUmdWaitDriveStat", hle_ok},
    {0x984C27E7, "sceDisplay", "sceDisplayWaitVblankStart", hle_DisplayWaitVblankStart},
    {0x9C6EAAD7, "sceDisplay", "sceDisplayGetVcount", hle_DisplayGetVcount},
    {0x4CFA57B0, "sceRtc", "sceRtcGetCurrentClock", hle_RtcGetCurrentClock},
    {0x6FF40ACC, "sceRtc", "sceRtcGetTick", hle_RtcGetTick},
    {0x2A2B3DE0, "sceUtility", "sceUtilityLoadModule", hle_ok},
    {0xE49BFE92, "sceUtility", "sceUtilityUnloadModule", hle_ok},
    {0x50C4CD57, "sceUtility", "sceUtilitySavedataInitStart", hle_SavedataInitStart},
    {0xD4B95FFB, "sceUtility", "sceUtilitySavedataUpdate", hle_SavedataUpdate},
    {0x9790B33C, "sceUtility", "sceUtilitySavedataShutdownStart", hle_SavedataShutdownStart},
    {0x8874DBE0, "sceUtility", "sceUtilitySavedataGetStatus", hle_SavedataGetStatus},
    {0x2AD8E239, "sceUtility", "sceUtilityMsgDialogInitStart", hle_MsgDialogInitStart},
    {0x95FC253B, "sceUtility", "sceUtilityMsgDialogUpdate", hle_MsgDialogUpdate},
    {0x67AF3428, "sceUtility", "sceUtilityMsgDialogShutdownStart", hle_MsgDialogShutdownStart},
    {0x9A1C91D7, "sceUtility", "sceUtilityMsgDialogGetStatus", hle_MsgDialogGetStatus},
    {0x4928BD96, "sceUtility", "sceUtilityMsgDialogAbort", hle_MsgDialogAbort},
    {0x24AC31EB, "sceUtility", "sceUtilityGamedataInstallInitStart", hle_InstallInitStart},
    {0x4AECD179, "sceUtility", "sceUtilityGamedataInstallUpdate", hle_InstallUpdate},
    {0x32E32DCB, "sceUtility", "sceUtilityGamedataInstallShutdownStart", hle_InstallShutdownStart},
    {0xB57E95D9, "sceUtility", "sceUtilityGamedataInstallGetStatus", hle_InstallGetStatus},
    {0xF6269B82, "sceUtility", "sceUtilityOskInitStart", hle_OskInitStart},
    {0x4B85C861, "sceUtility", "sceUtilityOskUpdate", hle_OskUpdate},
    {0x3DFAEBA9, "sceUtility", "sceUtilityOskShutdownStart", hle_OskShutdownStart},
    {0xF3F76017, "sceUtility", "sceUtilityOskGetStatus", hle_OskGetStatus},
    {0x4DB1E739, "sceUtility", "sceUtilityNetconfInitStart", hle_NetconfInitStart},
    {0x91E70E35, "sceUtility", "sceUtilityNetconfUpdate", hle_NetconfUpdate},
    {0xF88155F6, "sceUtility", "sceUtilityNetconfShutdownStart", hle_NetconfShutdownStart},
    {0x6332AA39, "sceUtility", "sceUtilityNetconfGetStatus", hle_NetconfGetStatus},
    {0x7A20E7AF, "sceAtrac3plus", "sceAtracSetDataAndGetID", hle_AtracSetDataAndGetID},
    {0x61EB33F5, "sceAtrac3plus", "sceAtracReleaseAtracID", hle_AtracReleaseAtracID},
    {0x6A8C3CD5, "sceAtrac3plus", "sceAtracDecodeData", hle_AtracDecodeData},
    {0x9AE849A7, "sceAtrac3plus", "sceAtracGetRemainFrame", hle_AtracGetRemainFrame},
    {0x5D268707, "sceAtrac3plus", "sceAtracGetStreamDataInfo", hle_AtracGetStreamDataInfo},
    {0x7DB31251, "sceAtrac3plus", "sceAtracAddStreamData", hle_AtracAddStreamData},
    {0x83E85EA0, "sceAtrac3plus", "sceAtracGetSecondBufferInfo", hle_AtracGetSecondBufferInfo},
    {0x83BF7AFD, "sceAtrac3plus", "sceAtracSetSecondBuffer", hle_ok},
    {0xA2BBA8BE, "sceAtrac3plus", "sceAtracGetSoundSample", hle_AtracGetSoundSample},
    {0x868120B5, "sceAtrac3plus", "sceAtracSetLoopNum", hle_AtracSetLoopNum},
    {0x2DD3E298, "sceAtrac3plus", "sceAtracGetBufferInfoForResetting",
     hle_AtracGetBufferInfoForResetting},
    {0x644E5607, "sceAtrac3plus", "sceAtracResetPlayPosition", hle_AtracResetPlayPosition},
    {0xE88F759B, "sceAtrac3plus", "sceAtracGetInternalErrorInfo", hle_ok},
    {0xDCC80C2F, "sceLibFont", "sceFontGetCharInfo", hle_FontGetCharInfo},
    {0xCA1E6945, "sceLibFont", "sceFontGetCharGlyphImage_Clip", hle_FontGetCharGlyphImage_Clip},
    {0x0C622081, "sceWlanDrv", "sceWlanGetEtherAddr", hle_WlanGetEtherAddr},
};

// The network library: the game imports these without this system knowing
// their names, and every one of them fails.
static const uint32_t kNetwork[] = {
    0x281928A9, 0x39AF39A6, 0x89360950, 0x6F92741B, 0x7F27BB5E, 0xA62C6F57, 0xABED3790,
    0xDFE53E03, 0xE1D621D7, 0x2A2A1E07, 0x32B156B3, 0x5E3D4B79, 0x7945ECDA, 0x8F58BEDF,
    0x93EF3843, 0xB58E61B7, 0xCA5EDA6F, 0xF16EAF4F, 0xF79472D7, 0x08FFF7A0, 0x20B317A0,
    0x34401D65, 0x6402490B, 0x75ECD386, 0x9D689E13, 0xE162CB14, 0xE26F226E,
};

// The named rows go in first and the network rows after them. Both loops take their length from
// the arrays, so a new row needs no count to be updated.
void rivo2_hle_register() {
    for (const GameRegistration& r : kNamed)
        psp_hle_register(r.nid, r.module, r.function, r.handler);
    // These rows have only a number, so they go through the unnamed variant with one module name
    // for the whole group. The shared handler returns 0x80000001, which has the top bit set and is
    // therefore negative when the game reads it as a signed result.
    for (uint32_t nid : kNetwork) psp_hle_register_unnamed(nid, "sceNet", hle_ret_neg);
}
