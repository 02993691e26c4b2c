// Input devices and sampling. (Being written: stubs for now.)
#include "frontend/window_internal.h"

void psp_window_set_joy_classifier(PspJoyClassifier) {}
void psp_window_set_input_hook(PspInputHook) {}
void psp_window_set_hotkey_callback(PspHotkeyCallback) {}
void psp_input_open(int) {}
void psp_input_remove_hid(SDL_JoystickID) {}
void psp_input_remove_controller(SDL_JoystickID) {}
void psp_input_sample() {}
void psp_input_close_all() {}
int psp_input_host_enabled() { return 0; }
