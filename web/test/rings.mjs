import assert from 'node:assert/strict';

// The rings the drawing is tested on: equal radii, radii that differ by
// twelve orders of magnitude, rings of 3 to 100 circles, a central circle
// far smaller than the ring, and radii the program holds exactly as
// doubles beside decimal ones it cannot. Each is the text of a tolve.in.

const ring = (name, radii) => ({ name, radii, text: `${radii.length}\r\n${radii.join(' ')}\r\n` });
const repeated = (count, radius) => Array(count).fill(radius);

// count radii from 10^low to 10^high, evenly spread on a logarithmic scale,
// each written with three significant digits; reordered by `order`.
function spread(count, low, high, order = (i) => i) {
    const radii = [];
    for (let i = 0; i < count; ++i) {
        const k = order(i);
        radii.push((10 ** (low + ((high - low) * k) / (count - 1))).toPrecision(3));
    }
    return radii;
}

export const rings = [
    ring('three equal circles', repeated(3, '1')),
    ring('the example: six unit circles', repeated(6, '1')),
    ring('a hundred unit circles', repeated(100, '1')),
    ring('four equal circles of a millionth', repeated(4, '0.000001')),
    ring('twelve equal circles of a million', repeated(12, '1000000')),
    ring('three different circles', ['1', '2', '3']),
    ring('six circles, each a double', ['0.5', '0.25', '0.125', '3', '1048576', '0.00000095367431640625']),
    ring('a hundred circles from 1e-6 to 1e6, in order', spread(100, -6, 6)),
    ring('a hundred circles from 1e-6 to 1e6, shuffled', spread(100, -6, 6, (i) => (i * 37) % 100)),
    ring('a tiny central circle', ['0.000001', '1000000', '0.5']),
    ring('one large circle among small ones', ['1000000', '1', '1', '1', '1', '1']),
    ring('small and large in turn', ['1', '0.001', '1', '0.001', '1', '0.001', '1', '0.001', '1', '0.001']),
];

// The central radius that closes the ring, by bisection in doubles: the
// drawing's own tests take it where they need no program.
export function closingRadius(radii) {
    const sum = (R) => radii.reduce((total, r, i) => {
        const next = radii[(i + 1) % radii.length];
        return total + 2 * Math.asin(Math.sqrt(Math.min(1, (r / (R + r)) * (next / (R + next)))));
    }, 0);
    let low = 0;
    let high = radii.reduce((total, r) => total + r, 0) * radii.length;
    for (let step = 0; step < 2000 && low < high; ++step) {
        const middle = (low + high) / 2;
        if (middle === low || middle === high) {
            break;
        }
        if (sum(middle) > 2 * Math.PI) {
            low = middle;
        } else {
            high = middle;
        }
    }
    return (low + high) / 2;
}

// Positions in the drawing are within 1000 units of its origin, computed in
// doubles: a distance between two of them is good to about 1e-13 units. The
// tests allow 1e-9 units, a millionth of a pixel on a frame 1000 pixels wide.
export const Tolerance = 1e-9;
function distance(a, b) {
    return Math.hypot(a.x - b.x, a.y - b.y);
}

// What the drawing must be for a ring of these radii around this central radius.
export function checkGeometry(layout, centralRadius, radii, closingLimit) {
    const n = radii.length;
    assert.equal(layout.drawable, true);
    assert.equal(layout.circles.length + 1, n + 1, 'N ring circles and the central one');
    const s = layout.scale;
    assert.ok(s > 0 && Number.isFinite(s));
    assert.deepEqual([layout.central.x, layout.central.y], [0, 0]);
    // The radii to scale, as closely as doubles hold them (denormal ones less closely).
    const close = (drawn, expected) => Math.abs(drawn - expected) <= 1e-15 * drawn + 1e-300;
    assert.ok(close(layout.central.r, centralRadius * s));
    layout.circles.forEach((c, i) => {
        assert.equal(c.index, i + 1);
        assert.ok(close(c.r, radii[i] * s), `circle ${i + 1}: radius`);
        const fromCentre = distance(c, layout.central) - (centralRadius + radii[i]) * s;
        assert.ok(Math.abs(fromCentre) <= Tolerance, `circle ${i + 1}: ${fromCentre} off the central circle`);
        if (i + 1 < n) {
            const next = layout.circles[i + 1];
            const between = distance(c, next) - (radii[i] + radii[i + 1]) * s;
            assert.ok(Math.abs(between) <= Tolerance, `circles ${i + 1}, ${i + 2}: ${between} off touching`);
        }
        // Every circle inside the frame.
        const { frame } = layout;
        assert.ok(c.x - c.r >= frame.x && c.x + c.r <= frame.x + frame.width, `circle ${i + 1} inside, x`);
        assert.ok(c.y - c.r >= frame.y && c.y + c.r <= frame.y + frame.height, `circle ${i + 1} inside, y`);
    });
    // The last pair takes what is left of the turn: the gap it reports is
    // the one drawn, and within what the search's precision leaves.
    const last = layout.circles[n - 1];
    const first = layout.circles[0];
    const drawn = distance(last, first) - (radii[n - 1] + radii[0]) * s;
    assert.ok(Math.abs(drawn - layout.closingGap) <= Tolerance);
    assert.ok(Math.abs(layout.closingGap) <= closingLimit, `closing gap ${layout.closingGap}`);
    assert.ok(Math.abs(Math.max(layout.frame.width, layout.frame.height) - 1000) <= Tolerance, 'the frame');
}
