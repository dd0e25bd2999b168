#pragma once
// bIgnoreEvent: raised while program code replaces an editor's text, so that
// value-changed handlers do not take the change for the user's input.
extern bool bIgnoreEvent;

// Raises bIgnoreEvent for its lifetime and restores the previous state, also
// when an exception passes.
class TqvIgnoreEvents
{
public:
    TqvIgnoreEvents() : FWas(bIgnoreEvent) { bIgnoreEvent = true; }
    ~TqvIgnoreEvents() { bIgnoreEvent = FWas; }
    TqvIgnoreEvents(const TqvIgnoreEvents&) = delete;
    TqvIgnoreEvents& operator=(const TqvIgnoreEvents&) = delete;

private:
    bool FWas;
};
