#ifndef GF_FTPWORKER_PAUSECLOCK_H
#define GF_FTPWORKER_PAUSECLOCK_H

#include <chrono>
#include <mutex>

// The wall time a pool's workers hold the engine back with their pause
// after each job: the time in which at least one worker pauses while none
// runs a job. A pause that overlaps another worker's job costs nothing,
// and a pause that runs past a sleep's length counts as long as it took.
class PauseClock
{
public:
    enum class Kind
    {
        Job,
        Pause
    };

    // Counts one worker's job or pause for as long as it lives.
    class Span
    {
    public:
        Span(PauseClock& clock, Kind kind);
        ~Span();
        Span(const Span&) = delete;
        Span& operator=(const Span&) = delete;

    private:
        PauseClock& m_clock;
        const Kind m_kind;
    };

    // Seconds counted so far, a pause going on now up to this moment.
    double Seconds() const;
    // Of those, the seconds of the latest stretch (the pause after the last
    // job, once the work has ended).
    double LatestSeconds() const;

private:
    typedef std::chrono::steady_clock Clock;

    void Change(Kind kind, int delta);
    bool HoldsBack() const { return m_pausing > 0 && m_running == 0; }

    mutable std::mutex m_lock;
    int m_running = 0;
    int m_pausing = 0;
    Clock::time_point m_since;
    Clock::duration m_total{};
    Clock::duration m_latest{};
};

#endif
