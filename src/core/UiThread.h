#pragma once

// The toolkit's weak reference needs <type_traits> first.
#include <functional>
#include <future>
#include <memory>
#include <type_traits>

#include <wx/weakref.h>

namespace SdkManager::UiThread {

// The one way back to the user-interface thread. A worker never touches a window: it hands its result to
// the application events (Events.h), or to one of the calls below, which run later on the user-interface
// thread, in the order they were posted, when the event loop gets to them.

// Runs the call later on the user-interface thread; callable from any thread, never waits. Without an
// application object (a unit test, or after the program ended) the call is dropped.
void post(std::function<void()> call);

// True on the user-interface thread.
bool isCurrent();

// A weak handle to a window (or any other toolkit object that can be tracked), made on the user-interface
// thread and handed to a worker. The worker calls it with the work for the window; the work runs later on
// the user-interface thread, and does nothing when the window is gone by then. The handle only ever touches
// the weak reference on the user-interface thread, so copies may travel and die on any thread.
template <typename T> class WeakCall {
public:
    explicit WeakCall(T* target) : m_target(new wxWeakRef<T>(target), releaseOnUiThread) {}

    void operator()(std::function<void(T&)> work) const {
        post([target = m_target, work = std::move(work)] {
            if (T* object = target->get())
                work(*object);
        });
    }

private:
    static void releaseOnUiThread(wxWeakRef<T>* reference) {
        if (isCurrent())
            delete reference;
        else
            post([reference] { delete reference; });
    }

    std::shared_ptr<wxWeakRef<T>> m_target;
};

// WeakCall<T>(target), with the type deduced.
template <typename T> WeakCall<T> weakCall(T* target) {
    return WeakCall<T>(target);
}

// Runs the call on the user-interface thread and returns its result; from a worker the worker waits for it.
// For the few answers a worker cannot go on without (the license question). Never call it while holding a
// lock the user-interface thread may need. When the call cannot run (no application object, or the program
// ends first) the result is the given fallback.
template <typename R> R callAndWait(std::function<R()> call, R fallback) {
    if (isCurrent())
        return call();
    auto answer = std::make_shared<std::promise<R>>();
    std::future<R> result = answer->get_future();
    post([answer, call = std::move(call)] { answer->set_value(call()); });
    try {
        return result.get();
    } catch (const std::future_error&) {
        return fallback; // the posted call was dropped without running
    }
}

} // namespace SdkManager::UiThread
