// The drawing's geometry, in Node: every ring circle touches the central
// circle and its neighbours, in the drawing's own units; the circles too
// small to see are the ones marked; the text says what the drawing shows.
//
//   node --test web/test/ring-drawing.test.mjs
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { ringDescription, ringLayout } from '../ring-drawing.js';
import { Tolerance, checkGeometry, closingRadius, rings } from './rings.mjs';

// A gap between circles N and 1 smaller than this (a quarter of a pixel on
// a frame 1000 pixels wide) cannot be seen.
const InvisibleGap = 0.5;

describe('the drawing of a ring', () => {
    for (const ring of rings) {
        test(ring.name, () => {
            const radii = ring.radii.map(Number);
            const centralRadius = closingRadius(radii);
            const layout = ringLayout({ centralRadius, radii });
            checkGeometry(layout, centralRadius, radii, Tolerance);
            // A circle is marked exactly when it is below 2 units, 1/500 of the frame.
            for (const c of [layout.central, ...layout.circles]) {
                assert.equal(c.tooSmall, c.r < 2);
            }
        });
    }

    test('a central radius the search left short overlaps the last pair, and one left long leaves a gap', () => {
        const radii = [1, 2, 3, 4, 5, 6];
        const exact = closingRadius(radii);
        for (const [factor, word] of [[0.99, 'an overlap'], [1.01, 'a gap']]) {
            const layout = ringLayout({ centralRadius: exact * factor, radii });
            checkGeometry(layout, exact * factor, radii, Infinity);
            assert.ok(Math.abs(layout.closingGap) > InvisibleGap);
            assert.equal(Math.sign(layout.closingGap), factor < 1 ? -1 : 1);
            assert.ok(Math.abs(layout.closingAngle) > 0);
            assert.match(ringDescription({ centralRadius: exact * factor, radii }),
                new RegExp(`circles 6 and 1 are drawn with ${word} of `));
        }
        assert.doesNotMatch(ringDescription({ centralRadius: exact, radii }), /gap|overlap/);
    });
});

// Rings the program ends normally with although no ring closes around them:
// one or two circles, and radii so far apart that the search stops at its
// largest central radius; and lengths near both ends of the doubles.
describe('rings at the edges', () => {
    const cases = [
        { name: 'one circle', centralRadius: 1.6543612251060553e-12, radii: [1], gapNamed: false },
        { name: 'two circles', centralRadius: 1.6543612251060553e-12, radii: [1, 1], gapNamed: false },
        { name: 'the search at its largest radius', centralRadius: 2e12, radii: [1e300, 1, 1], gapNamed: false },
        { name: 'the same, visibly open', centralRadius: 2e12, radii: [1e13, 1e13, 1e13], gapNamed: true },
        { name: 'near the largest double', centralRadius: 3e307, radii: [4e307, 4e307, 4e307], gapNamed: true },
        { name: 'denormal radii', centralRadius: 1.6543612251060553e-12, radii: [5e-324, 1e-310, 1e-320],
          gapNamed: false },
    ];
    for (const c of cases) {
        test(c.name, () => {
            const layout = ringLayout(c);
            checkGeometry(layout, c.centralRadius, c.radii, Infinity);
            for (const circle of [layout.central, ...layout.circles]) {
                assert.ok([circle.x, circle.y, circle.r].every(Number.isFinite));
            }
            const text = ringDescription(c);
            assert.equal(/does not close the ring exactly/.test(text), c.gapNamed, text);
        });
    }
});

describe('the text alternative', () => {
    const cases = [
        {
            name: 'equal radii',
            ring: { centralRadius: 1, radii: [1, 1, 1, 1, 1, 1] },
            text: 'Ring of 6 circles around a central circle, drawn to scale. Central radius 1. '
                + 'All 6 ring circles have radius 1.',
        },
        {
            name: 'radii apart, the smallest too small to see',
            ring: { centralRadius: 9.971778089612506e-7, radii: [0.000001, 1000000, 0.5] },
            text: 'Ring of 3 circles around a central circle, drawn to scale. Central radius 9.97178e-7. '
                + 'Ring radii from 0.000001 (circle 1) to 1000000 (circle 2). Too small to see at this scale, '
                + 'each marked by a red ring: the central circle; circles 1, 3.',
        },
        {
            name: 'runs of small circles named as ranges',
            ring: { radii: [1000, 1, 1, 1, 1000, 1, 1000, 1, 1] },
            pattern: /Ring radii from 1 \(circle 2\) to 1000 \(circle 1\)\. .*circles 2\u20134, 6, 8\u20139\./,
        },
    ];
    for (const c of cases) {
        test(c.name, () => {
            const ring = { ...c.ring, centralRadius: c.ring.centralRadius ?? closingRadius(c.ring.radii) };
            const text = ringDescription(ring);
            if (c.text) {
                assert.equal(text, c.text);
            } else {
                assert.match(text, c.pattern);
            }
        });
    }

    test('a ring that cannot be drawn says why', () => {
        const cases = [
            [{ centralRadius: 1, radii: [] }, 'the ring has no circles'],
            [{ centralRadius: 1, radii: [1, 0, 1] }, 'the radius of circle 2 is not a positive finite number'],
            [{ centralRadius: 1, radii: [1, 1, -1] }, 'the radius of circle 3 is not a positive finite number'],
            [{ centralRadius: 1, radii: [1, Infinity, 1] }, 'the radius of circle 2 is not a positive finite number'],
            [{ centralRadius: 1, radii: [NaN, 1, 1] }, 'the radius of circle 1 is not a positive finite number'],
            [{ centralRadius: 0, radii: [1, 1, 1] }, 'the central radius is not a positive finite number'],
            [{ centralRadius: NaN, radii: [1, 1, 1] }, 'the central radius is not a positive finite number'],
        ];
        for (const [ring, problem] of cases) {
            assert.deepEqual(ringLayout(ring), { drawable: false, problem, count: ring.radii.length });
            assert.equal(ringDescription(ring), `The ring cannot be drawn: ${problem}.`);
        }
    });
});
