#pragma once

#include <QSemaphore>

#include <atomic>
#include <functional>
#include <memory>

// Holds the store's writes on their worker thread, as a slow disk or a
// laptop asleep mid-write would, until the test lets them go. The gate
// keeps its own state: a write that reaches it after the test let go, or
// after this is gone (the store's last write), passes straight through.
class HeldWrites {
public:
    explicit HeldWrites(bool holding = true) { m_state->holding = holding; }
    ~HeldWrites() { release(); }
    HeldWrites(const HeldWrites&) = delete;
    HeldWrites& operator=(const HeldWrites&) = delete;

    // What the store's worker runs before each write.
    std::function<void()> gate() const {
        return [state = m_state] {
            if (!state->holding)
                return;
            state->entered.release();
            state->proceed.acquire();
        };
    }
    // How many writes have reached the gate while it held.
    int entered() const { return m_state->entered.available(); }
    // Lets `writes` writes through, held now or to come.
    void letGo(int writes = 1) { m_state->proceed.release(writes); }
    // Whether writes that come from now on are held.
    void hold(bool holding) { m_state->holding = holding; }
    // Lets every held write go, and holds no more.
    void release() {
        m_state->holding = false;
        m_state->proceed.release(64);
    }

private:
    struct State {
        std::atomic<bool> holding = true;
        QSemaphore entered, proceed;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};
