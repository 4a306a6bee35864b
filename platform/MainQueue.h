#pragma once
// Work for the main (Qt GUI) thread, from any thread.
//
// Tasks queued with async() run in order on the main thread, either from the Qt event loop or
// from waitServing(), which the main thread uses whenever it has to wait for a worker: a
// worker that is itself waiting in sync() is then served instead of the two waiting on each
// other. Once the application is quitting, sync() no longer waits: it returns an empty
// optional, and threads already waiting in it are woken and return empty too — unless their
// task has already started on the main thread, in which case they get its result.

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace marlix {

class MainQueue {
public:
    MainQueue() = delete;

    // Queues `task` to run on the main thread (also when called on the main thread: it then
    // runs on a later turn of the loop, never inline).
    static void async(std::function<void()> task);

    // Runs `fn` on the main thread `delay` from now (measured from this call).
    static void after(std::chrono::milliseconds delay, std::function<void()> fn);

    // Runs `f` on the main thread and returns its result: inline when already there, else
    // queued and waited for. Empty when the application is quitting (the caller must treat
    // that as "did not happen"). For a void `f` the value is std::monostate.
    template <class F>
    [[nodiscard]] static auto sync(F&& f)
    {
        using R = std::invoke_result_t<F&>;
        using Value = std::conditional_t<std::is_void_v<R>, std::monostate, R>;
        std::optional<Value> result;
        auto call = [&] {
            if constexpr (std::is_void_v<R>) {
                f();
                result.emplace();
            } else {
                result.emplace(f());
            }
        };
        if (isMainThread()) {
            call();
            return result;
        }
        runAndWait(call);
        return result;
    }

    // The main thread waits until `done()` holds, running queued main-queue tasks meanwhile
    // (no other Qt events: no input, no painting). Returns done()'s final value; false only
    // when `timeout` passed first. From another thread it simply waits (polling `done`).
    static bool waitServing(const std::function<bool()>& done,
        std::optional<std::chrono::milliseconds> timeout = std::nullopt);

    // The same for a future (the wait polls it, as nobody calls wake() for it).
    template <class T>
    static bool waitServing(const std::future<T>& future,
        std::optional<std::chrono::milliseconds> timeout = std::nullopt)
    {
        return waitServing(
            [&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, timeout);
    }

    // Wakes a waitServing() call so it re-checks its condition at once (it polls anyway).
    static void wake();

    // Runs the tasks queued so far (main thread only); returns how many ran.
    static int drain();

    // How many tasks wait to run: lets a test see that a thread has handed its work over.
    static std::size_t queued();

    static bool isMainThread();
    static bool isQuitting();

    // Set by the quit path (and reset by tests); setting it wakes every thread in sync().
    static void setQuitting(bool quitting);

private:
    // Queues `call` and waits until it ran on the main thread, or until quitting while it has
    // not started yet (then it never runs: it may refer to the caller's stack).
    static void runAndWait(const std::function<void()>& call);
};

} // namespace marlix
