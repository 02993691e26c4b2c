// The front-end's services that the layers below call back into (the
// window's Vulkan surface and overlay blend for the renderer and the
// display, the save profiles for the savedata utility). Installed once at
// start-up, before the renderer or the game starts; installing again is
// harmless.
#pragma once

void rivo_frontend_install_hooks();
