// Calls through a function that a higher layer lends to graphics: the lent
// function's answer, or the answer graphics gives while nothing is lent.
#pragma once

#include <atomic>
#include <type_traits>

template <class Fn, class... Args>
std::invoke_result_t<Fn, Args...> gfx_hook_call(const std::atomic<Fn>& hook, std::invoke_result_t<Fn, Args...> unset,
                                                Args... args) {
    const Fn f = hook.load();
    return f ? f(args...) : unset;
}
