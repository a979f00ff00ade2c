/*
 * Counts open jobs and pauses through scoped spans and adds up the time in which a pause is open
 * and no job runs. Each change compares that condition before and after under one lock, so
 * overlapping spans open and close a single stretch.
 */
#include "PauseClock.h"

PauseClock::Span::Span(PauseClock& clock, Kind kind) : m_clock(clock), m_kind(kind)
{
    m_clock.Change(m_kind, 1);
}

PauseClock::Span::~Span()
{
    m_clock.Change(m_kind, -1);
}

void PauseClock::Change(Kind kind, int delta)
{
    const Clock::time_point now = Clock::now();
    std::lock_guard<std::mutex> guard(m_lock);
    const bool before = HoldsBack();
    (kind == Kind::Job ? m_running : m_pausing) += delta;
    const bool after = HoldsBack();
    if (!before && after)
        m_since = now;
    else if (before && !after)
    {
        // A pause from 2 s to 5 s, met by another worker's job at 4 s, adds 2 s.
        m_latest = now - m_since;
        m_total += m_latest;
    }
}

double PauseClock::Seconds() const
{
    const Clock::time_point now = Clock::now();
    std::lock_guard<std::mutex> guard(m_lock);
    Clock::duration total = m_total;
    if (HoldsBack())
        total += now - m_since;
    return std::chrono::duration<double>(total).count();
}

double PauseClock::LatestSeconds() const
{
    const Clock::time_point now = Clock::now();
    std::lock_guard<std::mutex> guard(m_lock);
    return std::chrono::duration<double>(HoldsBack() ? now - m_since : m_latest).count();
}
