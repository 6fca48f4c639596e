"""Colour helpers shared by the picture and icon generators."""


def lerp(a, b, t):
    """The colour a fraction t of the way from a to b, rounded per channel."""
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def stop_colour(stops, t):
    """The colour at t along a gradient given as (position, colour) stops."""
    for (p0, c0), (p1, c1) in zip(stops, stops[1:]):
        if t <= p1:
            return lerp(c0, c1, (t - p0) / (p1 - p0) if p1 > p0 else 0.0)
    return stops[-1][1]
