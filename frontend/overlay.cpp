// The overlay menu: its state, its ten pages, the page changes, Escape, the
// status line, the generation the present thread watches, and the actions of
// its items.
//
// Locking: g_ov_lock covers the menu state for short reads and writes only.
// Anything that calls into the input layer, the audio mixer, the window or
// the save profiles copies what it needs under the lock, calls out without
// it and stores the outcome under it again.
#include "frontend/overlay.h"
#include "frontend/overlay_internal.h"

#include "frontend/input.h"
#include "runtime/guest.h"
#include "runtime/hle/audio_out.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <iterator>

// Keeps an overlay menu as a page number, a selection and a working copy of the ControlsConfig,
// and turns item ids into actions on them. activate_item tries the tables in run_table_action
// first and then its own switch. Changed settings are edited in g_ov_cfg under the lock and go out
// through apply_cfg_live, which marks them for write_cfg_if_dirty to save on closing, quitting or
// restarting. Changes are announced with ov_bump_gen, and overlay_take_view gives a reader one
// consistent copy. rivo_overlay_init must run first, since it loads the settings and installs the
// callbacks.
std::mutex g_ov_lock;

// Replaced only by a path that fits in whole; write_cfg_if_dirty copies it under the lock before
// using it.
char g_cfg_path[OV_CFG_PATH_SIZE] = "controls.cfg";
// Working copy of the settings. It is edited here first, handed out by apply_cfg_live, and loaded
// afresh from the input layer whenever the menu opens.
ControlsConfig g_ov_cfg{};
uint32_t g_page = 0;
int32_t g_sel = 0;
int32_t g_scroll = 0;
// -1 means that no capture is running; otherwise the index of the slot being rebound, counted from
// 0.
int32_t g_capture_slot = -1;
// 0 for a capture from the keyboard page, 1 for one from the HID page. It has a meaning only while
// g_capture_slot is not negative.
uint8_t g_capture_hid = 0;
// Counted from 1, so the info of this profile sits at g_save_info[g_save_sel_slot - 1].
int32_t g_save_sel_slot = 1;
SaveSlotInfo g_save_info[RIVO_SAVE_SLOTS]{};
// Set by the first press on the delete item. The second press deletes only if this is still set,
// and a page change or most other actions clear it.
uint8_t g_save_del_confirm = 0;
char g_status_msg[OV_STATUS_SIZE] = "";
uint32_t g_status_ticks = 0;
uint32_t g_live_9btn_mask = 0;
// Tells rivo_overlay_on_escape that the current Escape press has already been used, so that one
// press does not also step back a page.
bool g_esc_consumed = false;

uint32_t g_prev_nav_bits = 0;
uint32_t g_repeat_ticks = 0;
uint8_t g_prev_ks[512]{};
uint64_t g_prev_hid_btns = 0;
uint8_t g_prev_hid_hat = 0;

std::atomic<int32_t> g_visual_offset_ms{0};
std::atomic<int32_t> g_open{0};
// Starts at 2 because overlay_gen_cb reports 1 for a closed menu.
std::atomic<uint64_t> g_gen{2};
// Set after g_ov_cfg has changed and cleared before it is copied for writing. With that order, a
// change made during a write is still marked and goes out with the next one.
std::atomic<int32_t> g_cfg_dirty{0};
std::atomic<int32_t> g_restart_req{0};

namespace {

// ---------------------------------------------------------------------------
// Pages
// ---------------------------------------------------------------------------

const OverlayItem k_page_main[] = {
    {"Continuar", 1, 0,
     "Fecha o menu overlay e retorna imediatamente ao jogo. Exemplo: aperte ESC ou clique aqui apos ajustar o offset."},
    {"Controles (Key Config)", 2, 0,
     "Configura teclado (9 botoes), controle arcade HID e modo Arcade/Menu. Exemplo: remapeie CFVGBHNJM ou descubra os botoes b0..b8 do seu ASC."},
    {"Sincronia / Offset", 3, 0,
     "Ajusta Audio Offset e Visual Offset separadamente em milissegundos. Exemplo: corrija se sente que precisa apertar antes da batida para tirar COOL."},
    {"Audio", 4, 0,
     "Controla o volume master e o tamanho do buffer de audio WASAPI. Exemplo: diminua o volume ou teste 10 ms para menor latencia."},
    {"Video", 5, 0,
     "Altera modo de tela (Janela/Sem Borda/Tela Cheia) e VSync. Exemplo: desligue VSync para cortar 1-2 frames de atraso visual."},
    {"Gerenciar Saves (5)", 6, 0,
     "Gerencia 5 slots de perfis de save: criar, trocar, deletar ou ativar Full Unlock (100%). Exemplo: crie um perfil 100% no Slot 2 sem perder o Slot 1."},
    {"Extras (Em Breve)", 7, 0,
     "Espaco reservado para Traducao PT-BR/EN e Pack Ri'vo Tempo 1 (BYOD). Exemplo: ative ou desative expansoes sem alterar a ISO."},
    {"Reiniciar Jogo (Reset)", 8, 0,
     "Reinicia o jogo de forma limpa para a tela inicial, recarregando o save ativo. Exemplo: use para voltar ao titulo ou aplicar mudancas de buffer/VSync."},
    {"Sair do Jogo", 9, 0,
     "Encerra Ri'vo Tempo 2 de forma limpa e salva as configuracoes. Exemplo: use esta opcao para fechar sem perder ajustes."},
};

// The fields are the label, the action id, a flag and the help text. activate_item goes by the id
// and not by the position, so items here can be reordered, but a new item needs an id that no
// other action uses. In these tables the flag is 1 on items whose value left and right change.
const OverlayItem k_page_controls[] = {
    {"Teclado Arcade (9 Botoes)", 10, 0,
     "Remapeia as 9 teclas das cores Ri'vo + Start/Select no teclado. Exemplo: clique em um botao e aperte a tecla desejada para trocar."},
    {"Controle HID Arcade (USB)", 11, 0,
     "Remapeia botoes fisicos (b0..b10, hat, eixos) do seu controle arcade HID. Exemplo: clique em Vermelho e aperte o botao central do ASC."},
    {"Modo Arcade (F6)", 12, 1,
     "Alterna deteccao automatica entre Gameplay (9B) e Menus. Exemplo: deixe em AUTO; use FORCAR GAMEPLAY se quiser testar os 9 botoes fora da musica."},
    {"Teclado Arcade Ativo", 13, 1,
     "Ativa ou desativa a camada de 9 botoes no teclado (CFVGBHNJM). Exemplo: desligue se for jogar apenas com controle tradicional."},
    {"Controle HID Arcade Ativo", 14, 1,
     "Ativa ou desativa leitura de controles arcade HID USB. Exemplo: mantenha Ligado ao usar DAO/Gamo2/YuanCon/Sanwa."},
    {"Restaurar Controles Padrao", 15, 0,
     "Volta teclado para CFVGBHNJM, HID para b0..b10 e menus para o padrao Ri'vo. Exemplo: use se alguma tecla ficou trocada por engano."},
    {"Voltar", 300, 0, "Retorna ao Menu Principal (atalho: ESC ou clique direito)."},
};

// Ids 200 to 202 are stepped through k_value_steps, whose ranges differ: the two offsets go below
// zero, the trim does not. Id 203 resets all three together.
const OverlayItem k_page_sync[] = {
    {"Audio Offset (ms)", 200, 1,
     "Desloca o som da musica (BGM) frente ao judgement. Exemplo: se precisa apertar ANTES da batida para tirar COOL, aumente para +15 ms ou +25 ms."},
    {"Visual Offset (ms)", 201, 1,
     "Desloca apenas a posicao visual das notas na linha sem mexer no som. Exemplo: se precisa apertar ANTES da nota chegar na linha, aumente para +15 ms."},
    {"Keysound Trim (ms)", 202, 1,
     "Adiciona atraso fino nos keysounds (ch2) frente ao BGM (ch1). Exemplo: deixe em 0 ms para resposta imediata ou +5 ms se soar adiantado."},
    {"Zerar Offsets (0ms)", 203, 0,
     "Reseta Audio Offset, Visual Offset e Keysound Trim para 0 ms. Exemplo: use para voltar a referencia padrao antes de recalibrar."},
    {"Voltar", 300, 0,
     "Retorna ao Menu Principal (alteracoes ja sao salvas automaticamente em controls.cfg)."},
};

// The volume is stepped within 0 to 100 and heard at once; the buffer size cycles through
// k_audio_bufs and is only stored for the next start.
const OverlayItem k_page_audio[] = {
    {"Volume Master", 220, 1,
     "Ajusta o volume geral do jogo em tempo real (0% a 100%). Exemplo: use Esquerda/Direita ou clique em < > para ajustar sem sair da musica."},
    {"Buffer WASAPI (ms)", 221, 1,
     "Tamanho do buffer de saida de audio (aplica ao reiniciar). Exemplo: 10 ms da menor latencia; use 16 ms ou 32 ms se ouvir estalos."},
    {"Voltar", 300, 0, "Retorna ao Menu Principal (alteracoes salvas em controls.cfg)."},
};

// Item 240 acts on the window at once, while 241 flips a stored field and tells the player that it
// takes a restart.
const OverlayItem k_page_video[] = {
    {"Modo de Tela", 240, 1,
     "Alterna entre Janela, Tela Cheia Sem Borda e Tela Cheia Exclusiva. Exemplo: Sem Borda permite Alt+Tab instantaneo com tela inteira."},
    {"VSync", 241, 1,
     "Sincronia vertical (aplica ao reiniciar). Exemplo: Desligado reduz em 1-2 frames o atraso visual; Ligado evita rasgos na imagem."},
    {"Escala Interna", 242, 0,
     "Aumento de resolucao interna Vulkan (2x/3x/4x) - planejado no backlog. Exemplo: permanecera em 1x (PSP) ate ativarmos o modulo HD."},
    {"Voltar", 300, 0, "Retorna ao Menu Principal (alteracoes salvas em controls.cfg)."},
};

const OverlayItem k_page_extras[] = {
    {"Idioma / Traducao", 260, 0,
     "Overlay de traducao PT-BR / EN sem modificar a ISO - planejado no backlog. Exemplo: permitira alternar entre Japones e Portugues."},
    {"Pack Tempo 1", 261, 0,
     "Expansao BYOD com musicas do Ri'vo Tempo 1 - planejado no backlog. Exemplo: adiciona faixas sem afetar o save do Tempo 2."},
    {"Voltar", 300, 0, "Retorna ao Menu Principal."},
};

const char* const k_slot_labels[RIVO_SLOT_COUNT] = {
    "1: Branco E", "2: Amarelo E", "3: Verde E", "4: Azul E", "5: Vermelho", "6: Azul D",
    "7: Verde D",  "8: Amarelo D", "9: Branco D", "Start",    "Select",
};

// Pages 2 and 3: one item per arcade slot, then back.
struct SlotPage {
    // The item of slot i has the id first_id + i, so red, index 4, is 104 on the keyboard page and
    // 124 on the HID page. The bases are 20 apart, so more than 20 slots would make the two ranges
    // overlap.
    uint32_t first_id;
    const char* help;
    const char* back_help;
};
// Indexed by page - 2, so the keyboard entry must stay before the HID entry.
const SlotPage k_slot_pages[2] = {
    {100,
     "Define a tecla deste botao no teclado. Exemplo: clique ou aperte Enter aqui e pressione a nova tecla (ESC cancela).",
     "Retorna ao menu de Controles (as teclas ja estao salvas em controls.cfg)."},
    {120,
     "Define o botao fisico do controle arcade HID (b0..b63, hat, eixo). Exemplo: clique ou aperte Enter e pressione o botao no seu controle.",
     "Retorna ao menu de Controles (os botoes HID ja estao salvos em controls.cfg)."},
};

const char* const k_save_slot_labels[RIVO_SAVE_SLOTS] = {"Slot 1", "Slot 2", "Slot 3", "Slot 4", "Slot 5"};
const char k_save_slot_help[] =
    "Seleciona este perfil de save para criar, carregar, aplicar Full Unlock (100%) ou deletar. Exemplo: mantenha um "
    "save normal no Slot 1 e um 100% no Slot 2.";
const OverlayItem k_save_list_back = {"Voltar", 300, 0, "Retorna ao Menu Principal."};

// Page 8, for a profile that exists and for an empty one.
const char k_delete_armed_label[] = "CONFIRMAR: DELETAR SAVE?";
// Position of item 284 in k_page_profile. item_at swaps the label at this index while the delete
// is armed, so it must follow if the table is reordered.
constexpr int kDeleteIndex = 2;
const OverlayItem k_page_profile[] = {
    {"Usar / Carregar este Slot", 280, 0,
     "Define este perfil como o save ativo e recarrega na memoria do jogo. Exemplo: troque de perfil e volte ao menu do jogo para atualizar as musicas."},
    {"Aplicar Full Unlock (100%)", 283, 0,
     "Desbloqueia 100% das musicas, personagens e itens NESTE save mantendo seus recordes. Exemplo: use para liberar tudo sem perder seus scores."},
    {"Deletar este Save", 284, 0,
     "Remove permanentemente este slot de save (exige 2 confirmacoes para seguranca). Exemplo: apague um perfil de teste para liberar o slot."},
    {"Voltar", 300, 0, "Retorna a lista dos 5 slots de save."},
};
const OverlayItem k_page_profile_empty[] = {
    {"Criar Novo Save (Normal)", 281, 0,
     "Cria um perfil zerado com todos os 6 mapas do Party Mode prontos e ativa este slot. Exemplo: ideal para comecar a campanha do zero."},
    {"Criar Save Full Unlock (100%)", 282, 0,
     "Cria um perfil novo com TODAS as musicas, personagens, itens e mapas liberados (100%). Exemplo: perfeito para jogar qualquer musica no Free Play na hora."},
    {"Voltar", 300, 0, "Retorna a lista dos 5 slots de save."},
};

template <size_t N>
constexpr OverlayPage page_of(const OverlayItem (&items)[N]) {
    // The count is taken from the array itself, so adding an item to a table needs no second
    // change.
    return {items, (int)N};
}

// The constant pages; the generated ones (2, 3, 7, 8) have no table.
const OverlayPage k_pages[OV_PAGES] = {
    page_of(k_page_main),  page_of(k_page_controls), {nullptr, 0}, {nullptr, 0},
    page_of(k_page_sync),  page_of(k_page_audio),    page_of(k_page_video), {nullptr, 0},
    {nullptr, 0},          page_of(k_page_extras),
};

const char* const k_page_titles[OV_PAGES] = {
    "RI'VO RECOMP - MENU PRINCIPAL",
    "CONTROLES (KEY CONFIG)",
    "KEY CONFIG - TECLADO ARCADE",
    "KEY CONFIG - CONTROLE HID ARCADE",
    "SINCRONIA / OFFSET (AUDIO & VISUAL)",
    "CONFIGURACOES DE AUDIO",
    "CONFIGURACOES DE VIDEO",
    "GERENCIAR SAVES (5 PERFIS)",
    nullptr, // formatted per profile
    "EXTRAS E EXPANSOES",
};

// Stands in for an index outside the page. Its id 0 matches no action.
const OverlayItem k_empty_item = {"", 0, 0, ""};

// Everything an item depends on besides its position: page 8 shows the
// selected profile as it exists or not, with the delete item armed or not.
int item_count(uint32_t page, bool profile_exists) {
    // Pages 2, 3 and 7 have one item per slot plus the way back, and an unknown page has none.
    // Page 8 has 4 items for an existing profile and 3 for an empty one, so its count can change
    // while it is shown.
    switch (page) {
    case 2:
    case 3: return RIVO_SLOT_COUNT + 1;
    case 7: return RIVO_SAVE_SLOTS + 1;
    case 8: return profile_exists ? (int)std::size(k_page_profile) : (int)std::size(k_page_profile_empty);
    default: return page < OV_PAGES ? k_pages[page].count : 0;
    }
}

// Takes everything it needs as arguments and touches no shared state, so the live menu and a
// copied view go through the same code. The caller must pass the same profile_exists as for the
// count, because it selects the table on page 8.
OverlayItem item_at(uint32_t page, int index, bool profile_exists, bool delete_armed) {
    if (index < 0 || index >= item_count(page, profile_exists)) return k_empty_item;
    switch (page) {
    case 2:
    case 3: {
        const SlotPage& p = k_slot_pages[page - 2];
        // The index just past the last slot is the way back.
        if (index == RIVO_SLOT_COUNT) return {"Voltar", 300, 0, p.back_help};
        return {k_slot_labels[index], p.first_id + (uint32_t)index, 0, p.help};
    }
    case 7:
        if (index == RIVO_SAVE_SLOTS) return k_save_list_back;
        return {k_save_slot_labels[index], 270 + (uint32_t)index, 0, k_save_slot_help};
    case 8: {
        if (!profile_exists) return k_page_profile_empty[index];
        // Works on a copy, so the armed label does not end up in the constant table.
        OverlayItem item = k_page_profile[index];
        if (index == kDeleteIndex && delete_armed) item.label = k_delete_armed_label;
        return item;
    }
    default: return k_pages[page].items[index];
    }
}

bool selected_profile_exists(int32_t slot, const SaveSlotInfo* infos) {
    // The range is tested first, because slot - 1 indexes infos.
    return slot >= 1 && slot <= RIVO_SAVE_SLOTS && infos[slot - 1].exists != 0;
}

// A new page opens at its first item, with no capture and no armed delete.
void enter_page_locked(uint32_t page) {
    // The caller holds g_ov_lock. The selected profile is left alone, so page 8 still knows which
    // slot it was opened for.
    g_page = page;
    g_sel = 0;
    g_scroll = 0;
    g_capture_slot = -1;
    g_save_del_confirm = 0;
}

// Takes 64 bits so that the caller can add a step before clamping without overflowing.
int32_t clamp_i32(int64_t v, int32_t lo, int32_t hi) { return (int32_t)(v < lo ? lo : v > hi ? hi : v); }

// Bounds both offsets, in the menu steps and again when the visual offset is published.
constexpr int32_t kOffsetLimit = 150;
constexpr uint32_t kFirstRepeatMs = 350;

// controls.cfg is written by one caller at a time, and the copy is taken
// inside, so the file never ends older than a change already written. A
// failed write leaves the changes marked, so the next close tries again
// rather than dropping them.
std::mutex g_cfg_write_lock;

void write_cfg_if_dirty() {
    // Held to the end of the function and taken before g_ov_lock, never the other way round here.
    // rivo_save_settings_written also runs under it, so that call must not lead back into this
    // function.
    std::lock_guard<std::mutex> write(g_cfg_write_lock);
    // Cleared before the copy is taken: a change that comes later sets the flag again. Clearing it
    // after the write would lose such a change.
    if (!g_cfg_dirty.exchange(0)) return;
    ControlsConfig cfg;
    char path[OV_CFG_PATH_SIZE];
    {
        // Settings and path are copied together, and the lock is released before the file is
        // written, so menu reads do not wait for the disk.
        std::lock_guard<std::mutex> lock(g_ov_lock);
        cfg = g_ov_cfg;
        std::memcpy(path, g_cfg_path, sizeof path);
    }
    if (rivo_input_save_config(&cfg, path) != 0) {
        g_cfg_dirty.exchange(1);
        psp_log("window: overlay could not write %s\n", path);
        return;
    }
    // The file names the active profile now: a profile switch is complete.
    rivo_save_settings_written(cfg.active_slot);
}

void close_menu() {
    // Closed first, so that overlay_gen_cb already reports the closed menu while the file is being
    // written.
    g_open.exchange(0);
    write_cfg_if_dirty();
    ov_bump_gen();
}

// Back in two halves: the step through the menu state under the lock, then
// what it leads to outside it.
enum class BackThen { Nothing, Close, Refresh };

BackThen back_step_locked() {
    // A running capture takes the step back for itself: the first Back cancels it and stays on the
    // page, the next one leaves the page.
    if (g_capture_slot >= 0) {
        g_capture_slot = -1;
        set_status_locked("Captura cancelada.");
        return BackThen::Nothing;
    }
    if (g_page == 2 || g_page == 3) {
        enter_page_locked(1);
        return BackThen::Nothing;
    }
    if (g_page == 0) return BackThen::Close;
    // Returning to the slot list reads the profile infos again. That goes through the save
    // functions, so it is left to finish_back outside the lock.
    if (g_page == 8) {
        enter_page_locked(7);
        return BackThen::Refresh;
    }
    // The pages left over here, 1, 4 to 7 and 9, all hang directly below the main page.
    enter_page_locked(0);
    return BackThen::Nothing;
}

void finish_back(BackThen then) {
    if (then == BackThen::Close) {
        close_menu();
        return;
    }
    // Must be called without g_ov_lock, since refresh_save_slots and close_menu take it themselves
    // and std::mutex cannot be locked twice by one thread.
    if (then == BackThen::Refresh) refresh_save_slots();
    ov_bump_gen();
}

// ---------------------------------------------------------------------------
// Actions
// ---------------------------------------------------------------------------

// Items that lead to another page.
struct PageJump {
    uint32_t id;
    uint32_t page;
};
// Pairs of item id and page number, which are not the same: item 4 of the main page opens page 5.
const PageJump k_page_jumps[] = {{2, 1}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 9}, {10, 2}, {11, 3}};

// Value items stepped by left and right within a range.
struct ValueStep {
    uint32_t id;
    // A pointer to member, so one loop in run_table_action can edit whichever field the row names.
    int32_t ControlsConfig::*field;
    int32_t lo, hi;
};
// Both ends of a range can be reached, and a step that would pass one stops on it.
const ValueStep k_value_steps[] = {
    {200, &ControlsConfig::audio_offset_ms, -kOffsetLimit, kOffsetLimit},
    {201, &ControlsConfig::visual_offset_ms, -kOffsetLimit, kOffsetLimit},
    {202, &ControlsConfig::key_trim_ms, 0, 50},
    {220, &ControlsConfig::master_volume, 0, 100},
};

// Switches that every direction toggles.
struct Toggle {
    uint32_t id;
    int32_t ControlsConfig::*field;
    const char* status; // or null
};
const Toggle k_toggles[] = {
    {13, &ControlsConfig::arcade_keyboard, nullptr},
    {14, &ControlsConfig::arcade_hid, nullptr},
    {241, &ControlsConfig::vsync, "VSync salvo (aplica ao reiniciar)."},
};

// The capture items of pages 2 and 3.
struct CaptureStart {
    uint32_t first_id;
    uint8_t hid;
    const char* status;
};
const CaptureStart k_capture_starts[] = {
    {100, 0, "Pressione a nova tecla no teclado (ESC cancela)..."},
    {120, 1, "Pressione o botao no controle arcade HID (ESC cancela)..."},
};

// Page 8 operations that make the profile the active one and restart.
int create_normal(int slot) { return rivo_save_create_slot(slot, 0); }
// This and create_normal give rivo_save_create_slot the one-argument form that ProfileSwitch::op
// needs.
int create_full(int slot) { return rivo_save_create_slot(slot, 1); }
struct ProfileSwitch {
    uint32_t id;
    // Returns 0 on success. Any other value shows the failure text and leaves the active slot as
    // it was.
    int (*op)(int slot);
    const char* failure;
};
const ProfileSwitch k_profile_switches[] = {
    {280, rivo_save_select_slot, "Erro ao carregar este slot."},
    {281, create_normal, "Erro ao criar save neste slot."},
    {282, create_full, "Erro ao criar save neste slot."},
};

// In rising order, which step_audio_buffer relies on when it turns a stored value into an index.
const int32_t k_audio_bufs[3] = {10, 16, 32};

bool in_range(uint32_t id, uint32_t first, uint32_t count) { return id >= first && id < first + count; }

// The items whose activation keeps an armed delete armed.
bool keeps_delete_armed(uint32_t id) {
    // Item 284 must be listed: activate_item would otherwise disarm the delete just before
    // delete_selected looks at it, and the second press would only arm it again.
    return in_range(id, 100, RIVO_SLOT_COUNT) || in_range(id, 120, RIVO_SLOT_COUNT) ||
           in_range(id, 270, RIVO_SAVE_SLOTS) || id == 284;
}

// Sends a value outside 0 to 2 to 0; it does not take a remainder, so 4 becomes 0 and not 1.
int wrap3(int m) { return m >= 0 && m <= 2 ? m : 0; }

int32_t selected_profile() {
    std::lock_guard<std::mutex> lock(g_ov_lock);
    return g_save_sel_slot;
}

void status_printf_slot(const char* format, int slot) {
    char text[OV_STATUS_SIZE];
    // The format must take exactly one int, and a literal percent sign in it has to be doubled.
    // Text beyond OV_STATUS_SIZE is cut.
    std::snprintf(text, sizeof text, format, slot);
    set_status(text);
}

// Returns true once the id is found in a table, even when this direction does nothing for it, so
// that activate_item does not go on to its switch. Must be called without g_ov_lock.
bool run_table_action(uint32_t id, int dir, int step) {
    for (const PageJump& j : k_page_jumps) {
        if (j.id != id) continue;
        goto_page(j.page);
        return true;
    }
    for (const ValueStep& v : k_value_steps) {
        if (v.id != id) continue;
        // Plain activation has no direction to step in, so it is taken but changes nothing.
        if (dir == 0) return true;
        {
            std::lock_guard<std::mutex> lock(g_ov_lock);
            int32_t& field = g_ov_cfg.*v.field;
            // With volume 98 and a step of 5 to the right, the sum 103 is clamped to 100; an
            // offset of -148 stepped left by 5 stops at -150.
            field = clamp_i32((int64_t)field + (int64_t)step * (dir < 0 ? -1 : 1), v.lo, v.hi);
        }
        apply_cfg_live();
        return true;
    }
    for (const Toggle& t : k_toggles) {
        if (t.id != id) continue;
        {
            std::lock_guard<std::mutex> lock(g_ov_lock);
            int32_t& field = g_ov_cfg.*t.field;
            // Any nonzero value counts as on and becomes 0, so a toggled field ends as exactly 0
            // or 1.
            field = field ? 0 : 1;
        }
        apply_cfg_live();
        if (t.status) set_status(t.status);
        return true;
    }
    for (const CaptureStart& c : k_capture_starts) {
        if (!in_range(id, c.first_id, RIVO_SLOT_COUNT)) continue;
        if (dir != 0) return true;
        {
            std::lock_guard<std::mutex> lock(g_ov_lock);
            // Slot, device kind and prompt are set under one lock, so no reader sees the new slot
            // with the old kind. Id 124 gives slot 4.
            g_capture_slot = (int32_t)(id - c.first_id);
            g_capture_hid = c.hid;
            set_status_locked(c.status);
        }
        ov_bump_gen();
        return true;
    }
    for (const ProfileSwitch& p : k_profile_switches) {
        if (p.id != id) continue;
        if (dir != 0) return true;
        const int32_t slot = selected_profile();
        // The save operation runs first and without the lock. Only when it succeeds does
        // active_slot change, so a failure leaves the stored settings on the old profile.
        if (p.op(slot) != 0) {
            set_status(p.failure);
            return true;
        }
        {
            std::lock_guard<std::mutex> lock(g_ov_lock);
            g_ov_cfg.active_slot = slot;
        }
        apply_cfg_live();
        // Writes controls.cfg with the new active slot before asking the window to close, so the
        // next start finds the right profile.
        rivo_overlay_request_restart();
        return true;
    }
    return false;
}

void restore_control_defaults() {
    ControlsConfig defaults;
    rivo_input_default_config(&defaults);
    {
        std::lock_guard<std::mutex> lock(g_ov_lock);
        // Fields are copied one by one so that only the controls go back: offsets, volume, display
        // settings and the active profile keep their values.
        g_ov_cfg.arcade_keyboard = defaults.arcade_keyboard;
        g_ov_cfg.arcade_hid = defaults.arcade_hid;
        std::memcpy(g_ov_cfg.kbd_key, defaults.kbd_key, sizeof g_ov_cfg.kbd_key);
        std::memcpy(g_ov_cfg.hid_bind, defaults.hid_bind, sizeof g_ov_cfg.hid_bind);
        std::memcpy(g_ov_cfg.menu_btn, defaults.menu_btn, sizeof g_ov_cfg.menu_btn);
    }
    apply_cfg_live();
    set_status("Controles restaurados para o padrao Ri'vo!");
}

void zero_offsets() {
    {
        // All three are cleared under one lock, so a copy taken meanwhile holds either the old set
        // or the zeros.
        std::lock_guard<std::mutex> lock(g_ov_lock);
        g_ov_cfg.audio_offset_ms = 0;
        g_ov_cfg.visual_offset_ms = 0;
        g_ov_cfg.key_trim_ms = 0;
    }
    apply_cfg_live();
    set_status("Offsets zerados (0 ms).");
}

void step_audio_buffer(int dir) {
    {
        std::lock_guard<std::mutex> lock(g_ov_lock);
        const int32_t v = g_ov_cfg.audio_buf_ms;
        // A stored value that is none of the three sizes is first put in a band. 20 falls in the
        // last one, so right wraps to 10 and left gives 16. Adding 2 before the remainder steps
        // back by one without going negative, and dir 0 counts as right.
        const int index = v < 11 ? 0 : v < 17 ? 1 : 2;
        g_ov_cfg.audio_buf_ms = k_audio_bufs[(index + (dir >= 0 ? 1 : 2)) % 3];
    }
    apply_cfg_live();
    set_status("Buffer WASAPI salvo (aplica ao reiniciar).");
}

void step_display_mode(int dir) {
    // Starts from the mode the window is in, not from the stored one. From mode 0, left gives (0 +
    // 2) % 3 = 2.
    const int m = (wrap3(psp_window_get_display_mode()) + (dir >= 0 ? 1 : 2)) % 3;
    {
        std::lock_guard<std::mutex> lock(g_ov_lock);
        g_ov_cfg.display_mode = m;
    }
    psp_window_set_display_mode((unsigned)m);
    apply_cfg_live();
}

void quit_game() {
    // Marks the settings as changed, so the write that follows goes ahead even if nothing was
    // edited. Both come before the close request.
    apply_cfg_live();
    write_cfg_if_dirty();
    g_open.exchange(0);
    ov_bump_gen();
    psp_window_request_close();
}

void full_unlock_selected() {
    const int32_t slot = selected_profile();
    if (rivo_save_apply_full_unlock(slot) != 0) {
        set_status("Erro ao aplicar Full Unlock.");
        return;
    }
    // The active profile goes through a restart; for another one it is enough to read its info
    // again and report the result.
    if (slot == rivo_save_get_active_slot()) {
        rivo_overlay_request_restart();
        return;
    }
    refresh_save_slots();
    status_printf_slot("Full Unlock (100%%) aplicado no Slot %d!", slot);
}

void delete_selected() {
    int32_t slot;
    {
        std::lock_guard<std::mutex> lock(g_ov_lock);
        // The flag is tested and changed in one locked step, so two presses cannot both count as
        // the first, and a delete that goes ahead leaves nothing armed.
        if (!g_save_del_confirm) {
            g_save_del_confirm = 1;
            set_status_locked("Aperte confirmar novamente para DELETAR o slot!");
            // Profiles count from 1, so 0 can stand for a press that only armed the delete.
            slot = 0;
        } else {
            g_save_del_confirm = 0;
            slot = g_save_sel_slot;
        }
    }
    if (slot == 0) {
        ov_bump_gen();
        return;
    }
    // A file that could not be removed must not read as deleted.
    const int rc = rivo_save_delete_slot(slot);
    // Read again even after a failure, so the page shows what is there now. The status comes last,
    // so it is set once the page is up to date.
    refresh_save_slots();
    {
        std::lock_guard<std::mutex> lock(g_ov_lock);
        // Once the profile is gone, page 8 switches to the shorter list for an empty slot, where
        // the old index 2 would be the way back.
        g_sel = 0;
        g_scroll = 0;
    }
    if (rc != 0) set_status("Erro ao deletar este slot.");
    else status_printf_slot("Slot %d deletado.", slot);
}

} // namespace

// ---------------------------------------------------------------------------
// Model
// ---------------------------------------------------------------------------

OverlayItem get_page_item_locked(uint32_t page, int index) {
    // The caller holds g_ov_lock, as the item depends on the selected profile and on the armed
    // flag.
    return item_at(page, index, selected_profile_exists(g_save_sel_slot, g_save_info), g_save_del_confirm != 0);
}

int page_item_count_locked(uint32_t page) {
    return item_count(page, selected_profile_exists(g_save_sel_slot, g_save_info));
}

OverlayItem get_page_item(uint32_t page, int index) {
    // For callers that do not hold the lock; calling this with it held would lock the mutex twice.
    std::lock_guard<std::mutex> lock(g_ov_lock);
    return get_page_item_locked(page, index);
}

int page_item_count(uint32_t page) {
    std::lock_guard<std::mutex> lock(g_ov_lock);
    return page_item_count_locked(page);
}

OverlayItem view_page_item(const OverlayView& v, uint32_t page, int index) {
    // Reads the copy and not the globals, so it needs no lock, and its items agree with the page
    // and selection in the same view.
    return item_at(page, index, selected_profile_exists(v.save_sel_slot, v.save_info), v.save_del_confirm != 0);
}

int view_page_item_count(const OverlayView& v, uint32_t page) {
    return item_count(page, selected_profile_exists(v.save_sel_slot, v.save_info));
}

// Not derived from the item count: the main page has 9 items against 7 rows here.
int page_rows(uint32_t page) { return page == 0 || page == 2 || page == 3 ? 7 : 8; }

const char* page_title(uint32_t page, char* buf, size_t size) {
    if (page >= OV_PAGES) return "";
    // Constant titles are returned as they are and leave buf untouched. The title of page 8 is
    // built in buf, so it lives no longer than the caller's buffer.
    if (k_page_titles[page]) return k_page_titles[page];
    if (!buf || size == 0) return "";
    // Takes g_ov_lock for a moment, so page_title must not be called with the lock held.
    const int32_t slot = selected_profile();
    const bool active = slot == rivo_save_get_active_slot();
    std::snprintf(buf, size, "SAVE DATA - SLOT %d%s", slot, active ? " (ATIVO)" : "");
    return buf;
}

void goto_page(uint32_t page) {
    if (page >= OV_PAGES) return;
    // The profile pages show the infos as they are now, from their first draw.
    if (page == 7 || page == 8) refresh_save_slots();
    {
        std::lock_guard<std::mutex> lock(g_ov_lock);
        enter_page_locked(page);
    }
    ov_bump_gen();
}

void go_back() {
    BackThen then;
    {
        std::lock_guard<std::mutex> lock(g_ov_lock);
        // The decision is made under the lock and carried out after it, because closing writes a
        // file and refreshing reads the profiles.
        then = back_step_locked();
    }
    finish_back(then);
}

void set_status_locked(const char* text) {
    // Null clears the message and a long text is cut. No new generation is announced here, so the
    // caller has to call ov_bump_gen after releasing the lock.
    std::snprintf(g_status_msg, sizeof g_status_msg, "%s", text ? text : "");
    g_status_ticks = SDL_GetTicks();
}

void set_status(const char* text) {
    {
        std::lock_guard<std::mutex> lock(g_ov_lock);
        // Takes the lock itself; code that already holds it uses set_status_locked.
        set_status_locked(text);
    }
    ov_bump_gen();
}

void refresh_save_slots() {
    SaveSlotInfo infos[RIVO_SAVE_SLOTS];
    for (int n = 1; n <= RIVO_SAVE_SLOTS; ++n) {
        // Each entry is reset before the query, whose result is not looked at, so a slot that
        // gives no info reads as one without a profile.
        infos[n - 1] = SaveSlotInfo{};
        rivo_save_get_slot_info(n, &infos[n - 1]);
    }
    {
        std::lock_guard<std::mutex> lock(g_ov_lock);
        // The infos are collected without the lock and copied in as a whole, so a reader does not
        // see half of an update.
        std::memcpy(g_save_info, infos, sizeof g_save_info);
    }
    ov_bump_gen();
}

uint64_t overlay_gen_cb() {
    // A closed menu gives 1 whatever g_gen holds, and an open one gives at least 2, so opening and
    // closing both change the value.
    if (!g_open.load()) return 1;
    const uint64_t gen = g_gen.load();
    return gen < 3 ? 2 : gen;
}

void overlay_take_view(OverlayView* out) {
    if (!out) return;
    // Everything is copied under one lock, so selection, page and profile infos belong together.
    // The memcpy sizes come from the view, whose arrays must be no larger than the globals they
    // copy.
    std::lock_guard<std::mutex> lock(g_ov_lock);
    out->open = g_open.load();
    out->page = g_page;
    out->sel = g_sel;
    out->scroll = g_scroll;
    out->capture_slot = g_capture_slot;
    out->capture_hid = g_capture_hid;
    out->save_sel_slot = g_save_sel_slot;
    std::memcpy(out->save_info, g_save_info, sizeof out->save_info);
    out->save_del_confirm = g_save_del_confirm;
    std::memcpy(out->status_msg, g_status_msg, sizeof out->status_msg);
    out->status_ticks = g_status_ticks;
    out->live_9btn_mask = g_live_9btn_mask;
    out->cfg = g_ov_cfg;
}

// ---------------------------------------------------------------------------
// Actions and live settings
// ---------------------------------------------------------------------------

void apply_cfg_live() {
    ControlsConfig cfg;
    {
        // The caller has already edited g_ov_cfg and released the lock; the calls into the input
        // layer and mixer below work on this copy.
        std::lock_guard<std::mutex> lock(g_ov_lock);
        cfg = g_ov_cfg;
    }
    rivo_input_update_config(&cfg);
    psp_audio_set_master_volume(cfg.master_volume);
    psp_audio_set_bgm_offset_ms(cfg.audio_offset_ms);
    psp_audio_set_key_trim_ms(cfg.key_trim_ms);
    // Clamped again, because the value may come from the config file and not from a menu step.
    g_visual_offset_ms.exchange(clamp_i32(cfg.visual_offset_ms, -kOffsetLimit, kOffsetLimit));
    // Only marks the change. The file is written when the menu closes, or on quit and restart, and
    // not at each step of a value.
    g_cfg_dirty.exchange(1);
    ov_bump_gen();
}

void activate_item(uint32_t id, int dir, bool shift) {
    // A dir of 0 is plain activation, below 0 is left and above 0 is right. Any action outside the
    // kept ones takes back an armed delete before it runs.
    if (!keeps_delete_armed(id)) {
        bool was_armed;
        {
            std::lock_guard<std::mutex> lock(g_ov_lock);
            was_armed = g_save_del_confirm != 0;
            g_save_del_confirm = 0;
        }
        // Announced only if something was armed, since then the label of the delete item changes
        // back.
        if (was_armed) ov_bump_gen();
    }
    // Shift makes a value step five units long; it has no effect on other actions.
    if (run_table_action(id, dir, shift ? 5 : 1)) return;
    switch (id) {
    case 1: close_menu(); break;
    case 8:
        // Restart, full unlock and delete ask for dir 0, so that left or right on the item does
        // not set them off.
        if (dir == 0) rivo_overlay_request_restart();
        break;
    case 9: quit_game(); break;
    case 12: {
        // The mode is read from and set in the input layer directly and not through g_ov_cfg, so
        // apply_cfg_live is not needed.
        const int m = wrap3(rivo_input_get_mode());
        rivo_input_set_mode((m + (dir >= 0 ? 1 : 2)) % 3);
        ov_bump_gen();
        break;
    }
    case 15: restore_control_defaults(); break;
    case 203: zero_offsets(); break;
    case 221: step_audio_buffer(dir); break;
    case 240: step_display_mode(dir); break;
    case 283:
        if (dir == 0) full_unlock_selected();
        break;
    case 284:
        if (dir == 0) delete_selected();
        break;
    case 300: go_back(); break;
    default:
        if (in_range(id, 270, RIVO_SAVE_SLOTS) && dir == 0) {
            {
                std::lock_guard<std::mutex> lock(g_ov_lock);
                // Ids 270 and up stand for slots 1 and up. The slot is stored before goto_page
                // opens page 8, whose contents depend on it.
                g_save_sel_slot = (int32_t)(id - 269);
            }
            goto_page(8);
        }
        break;
    }
}

// ---------------------------------------------------------------------------
// Public entry points
// ---------------------------------------------------------------------------

void rivo_overlay_init(const char* cfg_path) {
    if (cfg_path && cfg_path[0]) {
        // A cut path would name some other file: keep the default instead.
        const size_t len = std::strlen(cfg_path);
        // Strictly less, which leaves room for the terminating zero.
        if (len < OV_CFG_PATH_SIZE) {
            std::lock_guard<std::mutex> lock(g_ov_lock);
            std::snprintf(g_cfg_path, sizeof g_cfg_path, "%s", cfg_path);
        } else {
            psp_log("window: overlay controls path of %zu bytes is too long, writing controls.cfg\n", len);
        }
    }
    ControlsConfig cfg;
    // The input layer must have its config by now, as the menu starts from that. The values go out
    // below without setting g_cfg_dirty, so merely starting does not rewrite the file.
    rivo_input_get_config(&cfg);
    {
        std::lock_guard<std::mutex> lock(g_ov_lock);
        g_ov_cfg = cfg;
    }
    psp_audio_set_master_volume(cfg.master_volume);
    psp_audio_set_bgm_offset_ms(cfg.audio_offset_ms);
    psp_audio_set_key_trim_ms(cfg.key_trim_ms);
    g_visual_offset_ms.exchange(clamp_i32(cfg.visual_offset_ms, -kOffsetLimit, kOffsetLimit));
    // Installed last, so that a first callback already finds the settings and the path in place.
    psp_window_set_overlay(overlay_draw_cb);
    psp_window_set_overlay_gen(overlay_gen_cb);
    rivo_input_set_overlay_hook(overlay_input_cb);
}

void rivo_overlay_on_escape() {
    if (g_open.load()) {
        BackThen then;
        {
            // Checked in the same step as Back itself: the hook either took
            // this press before (and said so) or finds no capture after.
            std::lock_guard<std::mutex> lock(g_ov_lock);
            // The flag is used up by this one press; the next Escape steps back as usual.
            if (g_esc_consumed) {
                g_esc_consumed = false;
                return;
            }
            then = back_step_locked();
        }
        finish_back(then);
        return;
    }
    ControlsConfig cfg;
    // Takes the settings as they stand in the input layer now, so edits do not start from the copy
    // left by the last time the menu was open.
    rivo_input_get_config(&cfg);
    {
        std::lock_guard<std::mutex> lock(g_ov_lock);
        g_ov_cfg = cfg;
        enter_page_locked(0);
        // Buttons already held when the menu opens must not act, neither as
        // a press nor as the repeat of one from the last time it was open.
        g_prev_nav_bits = ~0u;
        g_repeat_ticks = SDL_GetTicks() + kFirstRepeatMs;
        g_esc_consumed = false;
        // Set last and still under the lock, so code that takes the lock and finds the menu open
        // also finds the page, config and held buttons prepared.
        g_open.exchange(1);
    }
    ov_bump_gen();
}

void rivo_overlay_request_restart() {
    // Settings are saved before the window is asked to close, whatever page the menu is on.
    apply_cfg_live();
    write_cfg_if_dirty();
    // Raised before the close request, so code that reacts to the closing window already finds the
    // restart flag set.
    g_restart_req.exchange(1);
    g_open.exchange(0);
    ov_bump_gen();
    psp_window_request_close();
}

int rivo_overlay_restart_requested() { return g_restart_req.load(); }

int rivo_overlay_apply_visual_offset(int t) {
    // Read once, so that the test and the sum use the same offset even if the menu changes it in
    // between.
    const int32_t o = g_visual_offset_ms.load();
    // At 9 the sum below would cancel out, so t is returned untouched, even when negative.
    if (o == 9) return t;
    // Worked in 64 bits: t = 1000 gives 991 with offset 0 and 1006 with offset 15, while t = 5
    // with offset 0 would be -4 and is returned as 0.
    const int64_t v = (int64_t)t + o - 9;
    // Near the top of the range the sum must not wrap round to a negative time.
    return v <= 0 ? 0 : v > INT32_MAX ? INT32_MAX : (int)v;
}
