// Registration of the game's translated functions with the dispatcher.
#include "runtime/guest.h"

// The translated code of the game module is not in the tree yet: until it
// arrives there is nothing to register, and the module's entry stops the
// program in the dispatcher as any unregistered address does.
void psp_recomp_register() {}
