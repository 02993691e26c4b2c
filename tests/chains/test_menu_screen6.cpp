// Menu screen 6 from the menu hub.
#include "chains/menu_screen6.h"
#include "chains/screens.h"

#include "runtime/guest.h"
#include "runtime/hle/display.h"

#include <gtest/gtest.h>

namespace {

TEST(MenuScreen6, Explore) {
    chain::ChainHost host;
    chain::plant_menu_screen6(host);
    const chain::ChildEnd end = chain::run_child([&] {
        host.start();
        host.run_until(2000, [] { return psp_read32(0x132888) == 3; });
        std::printf("BOOT done at %llu: FC entries %d loads %d\n", (unsigned long long)psp_display_vblanks(),
                    (int)psp_read32(0x128570 + 0x8100), (int)psp_read32(0x128570 + 0xA30C));
        if (!chain::run_to_menu_page(host)) _exit(3);
        {
            const uint32_t sc = psp_read32(0x1328B0);
            std::printf("SCENE words %08X %08X %08X %08X %08X byte %u\n", psp_read32(sc + 48), psp_read32(sc + 52),
                        psp_read32(sc + 56), psp_read32(sc + 60), psp_read32(sc + 64), psp_read8(0x187F5C));
            std::fflush(stdout);
        }
        {
            const uint32_t fc = 0x128570;
            const int n = (int)psp_read32(fc + 0x8100);
            std::printf("FC entries %d held %d loads %d\n", n, (int)psp_read32(fc + 0xA308), (int)psp_read32(fc + 0xA30C));
            for (int i = 0; i < n && i < 40; ++i)
                std::printf(" entry %d hash %08X obj %08X arch %08X keep %u\n", i, psp_read32(fc + 24 * i),
                            psp_read32(fc + 24 * i + 4), psp_read32(fc + 24 * i + 8), psp_read32(fc + 24 * i + 20));
            std::fflush(stdout);
        }
        if (!chain::open_screen(host)) _exit(5);
        host.run_frames(psp_display_vblanks() + 300);
        {
            const uint32_t o = chain::page_screen() + 236;
            std::printf("SCREEN %08X state %u pages state %u\n", o - 236, psp_read32(o - 236 + 8), psp_read32(o + 8));
            for (uint32_t i = 0; i < 7; ++i)
                std::printf("button %u switch %u elem %08X slot %d\n", i, psp_read16(o + 10792 + 2 * i),
                            psp_read32(o + 10884 + 4 * i), (int16_t)psp_read16(o + 10912 + 2 * i));
            std::printf("marker %08X slot %d\n", psp_read32(o + 10744), (int16_t)psp_read16(o + 10748));
            const uint32_t mgr = psp_read32(o + 4);
            std::printf("mgr %08X layers %u\n", mgr, psp_read16(mgr + 0x3004));
            for (uint32_t l = 0; l < 16; ++l) {
                const uint32_t layer = psp_read32(mgr + 4 + 4 * l);
                const uint32_t b = layer + 4, d = psp_read32(b + 0xC3C);
                std::printf("layer %u at %08X key %08X desc %08X anims %d objs %u\n", l, layer, psp_read32(b + 4), d,
                            d ? (int)psp_read32(d + 4) : -1, psp_read32(layer + 0xC70));
            }
            std::fflush(stdout);
        }
        _exit(0);
    });
    const std::string log = host.log();
    std::printf("END %d %d\n%s\n", end.signal, end.code, log.substr(log.size() > 6000 ? log.size() - 6000 : 0).c_str());
}

} // namespace
