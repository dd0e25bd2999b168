/*
 * Shifts a run of points sideways by first reducing it to distinct neighbours, then taking one
 * unit normal per edge, and last placing every corner from the normals of the edges that meet
 * there.
 */
#include "pages/qvPolylineOffset.h"

#include <cmath>

namespace {
// A and B must differ, since the length is a divisor; GrowPolyline ensures this by dropping
// repeats first.
TFloatPoint UnitNormal(const TFloatPoint& A, const TFloatPoint& B)
{
    const double dx = B.X - A.X, dy = B.Y - A.Y;
    const double len = std::hypot(dx, dy);
    return {dy / len, -dx / len};
}
}

TArrayOfFloatPoint GrowPolyline(const TArrayOfFloatPoint& APoints, double ADelta, bool AClosed, double AMiterLimit)
{
    // Repeated points give no edge direction: drop them (and a closing copy
    // of the first point on a closed run).
    TArrayOfFloatPoint pts;
    pts.reserve(APoints.size());
    for (const TFloatPoint& p : APoints)
        if (pts.empty() || !(p == pts.back()))
            pts.push_back(p);
    if (AClosed && pts.size() > 1 && pts.back() == pts.front())
        pts.pop_back();
    const size_t n = pts.size();
    if (n < 2)
        return APoints;

    // An open run has one edge fewer than points, so the modulo below wraps only on closed runs.
    const size_t edges = AClosed ? n : n - 1;
    std::vector<TFloatPoint> normals(edges);
    for (size_t i = 0; i < edges; ++i)
        normals[i] = UnitNormal(pts[i], pts[(i + 1) % n]);

    // 1 + cos of the turn; below this the mitre is longer than the limit.
    const double rMin = 2 / (AMiterLimit * AMiterLimit);
    TArrayOfFloatPoint r;
    r.reserve(n + 4);
    for (size_t i = 0; i < n; ++i) {
        const TFloatPoint& p = pts[i];
        const bool hasPrev = AClosed || i > 0;
        const bool hasNext = AClosed || i + 1 < n;
        if (!hasPrev || !hasNext) {
            const TFloatPoint& nm = hasNext ? normals[i] : normals[i - 1];
            r.push_back({p.X + ADelta * nm.X, p.Y + ADelta * nm.Y});
            continue;
        }
        const TFloatPoint& a = normals[(i + edges - 1) % edges];
        const TFloatPoint& b = normals[i % edges];
        // The mitre is ADelta * sqrt(2 / rr) long. For normals (0, -1) and (1, 0), rr is 1 and the
        // corner moves by (ADelta, -ADelta).
        const double rr = 1 + a.X * b.X + a.Y * b.Y;
        if (rr > rMin) {
            const double f = ADelta / rr;
            r.push_back({p.X + (a.X + b.X) * f, p.Y + (a.Y + b.Y) * f});
        } else {
            // Also catches a run that doubles back, where rr nears 0 and the division would blow
            // up.
            r.push_back({p.X + ADelta * a.X, p.Y + ADelta * a.Y});
            r.push_back({p.X + ADelta * b.X, p.Y + ADelta * b.Y});
        }
    }
    return r;
}
