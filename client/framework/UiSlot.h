#pragma once

#include <atomic>

// Where a library keeps the implementation of its user-interface interface I that the
// composition root installed, and its null object for the time nothing is: the library's
// `IXUi& XUi()` returns Get() and its `IXUi* SetXUi(IXUi*)` returns Set(ui).
template <class I> class UiSlot {
public:
    // constexpr: a slot at namespace scope is ready before any code runs.
    constexpr explicit UiSlot(I& none) : m_none(none) {}

    // The installed one, else the null object.
    I& Get() const {
        I* ui = m_ui.load();
        return ui ? *ui : m_none;
    }
    // Installs `ui` (not owned; nullptr goes back to the null object); returns the previous.
    I* Set(I* ui) { return m_ui.exchange(ui); }

private:
    I& m_none;
    std::atomic<I*> m_ui{nullptr};
};
