#pragma once
// One replaceable way of running a modal window. A unit that shows a dialog
// asks its hook first: when a function is installed it runs in place of the
// dialog (a test works the window and answers for the user, a host replaces
// a whole step); when none is, the unit shows its dialog as usual.
//
// A unit-wide hook is one object of the unit, declared in its header:
//
//   extern plat::ModalHook<int(TGraphForm&)> GraphFormRunner;
//   using ScopedGraphFormRunner = plat::ScopedModalHook<GraphFormRunner>;
//
// and a test installs its answer for a scope:
//
//   ScopedGraphFormRunner runner([](TGraphForm& form) { return int(QDialog::Accepted); });
//
// A window may also carry a hook of its own as a member. Hooks are set and
// run on the GUI thread.

#include <functional>
#include <type_traits>
#include <utility>

namespace plat {

template <typename Signature> class ModalHook;

template <typename R, typename... Args> class ModalHook<R(Args...)> {
public:
    using Function = std::function<R(Args...)>;

    ModalHook() = default;
    ModalHook(Function fn) : fn_(std::move(fn)) {}

    // Installs a function; an empty one brings the dialog back.
    void set(Function fn) { fn_ = std::move(fn); }
    ModalHook& operator=(Function fn)
    {
        fn_ = std::move(fn);
        return *this;
    }
    // Installs a function and gives back the one it replaces.
    Function exchange(Function fn) { return std::exchange(fn_, std::move(fn)); }

    // Whether a function stands in for the dialog.
    explicit operator bool() const { return bool(fn_); }
    R operator()(Args... args) const { return fn_(std::forward<Args>(args)...); }

private:
    Function fn_;
};

// Installs a function into a unit-wide hook for the life of the object and
// puts back what was there before.
template <auto& Hook> class ScopedModalHook {
public:
    using Function = typename std::remove_reference_t<decltype(Hook)>::Function;

    explicit ScopedModalHook(Function fn) : saved_(Hook.exchange(std::move(fn))) {}
    ~ScopedModalHook() { Hook.set(std::move(saved_)); }
    ScopedModalHook(const ScopedModalHook&) = delete;
    ScopedModalHook& operator=(const ScopedModalHook&) = delete;

private:
    Function saved_;
};

} // namespace plat
