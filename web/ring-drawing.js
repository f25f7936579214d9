// The ring drawn: the central circle with the radius the program found and
// the ring's circles with the radii it read, to scale and touching, as SVG.
// No dependency; text reaches the drawing through textContent only.
//
// The geometry. The central circle is at the origin. Ring circle i touches
// it, so its centre lies at R + r_i from the origin; it touches circle i + 1,
// so the two centres are r_i + r_(i+1) apart, and the angle between them
// seen from the origin follows from the law of cosines, in the form that
// stays accurate when R is far smaller or far larger than the radii:
//
//   sin^2(theta_i / 2) = r_i r_(i+1) / ((R + r_i)(R + r_(i+1)))
//
// Circle 1 is at the top, and each next circle theta_i further clockwise.
// The angles add up to a full turn only as closely as the program's search
// found R: circles 1 to N are placed by the first N - 1 angles, each pair
// touching exactly, and the last pair, N and 1, takes what is left of the
// turn. Whatever the search left over shows there alone, as a gap (or an
// overlap) between circles N and 1, which the layout reports and the
// description mentions when it can be seen.
//
// The drawing's units: its larger side is Frame units, the circles filling
// it but for a margin. A circle smaller than VisibleRadius units cannot be
// seen at that scale: it is drawn at its true size all the same, and a
// marker of fixed size in the drawing's units, MarkerRadius, is drawn
// around its centre.

const Frame = 1000;
const Margin = 0.03 * Frame;
const VisibleRadius = 0.002 * Frame;
const MarkerRadius = 0.014 * Frame;
const SvgNamespace = 'http://www.w3.org/2000/svg';

let drawings = 0;

function positiveFinite(value) {
    return typeof value === 'number' && Number.isFinite(value) && value > 0;
}

// Why a ring cannot be drawn, or null.
function problemOf(centralRadius, radii) {
    if (!Array.isArray(radii) || radii.length === 0) {
        return 'the ring has no circles';
    }
    const bad = radii.findIndex((r) => !positiveFinite(r));
    if (bad !== -1) {
        return `the radius of circle ${bad + 1} is not a positive finite number`;
    }
    if (!positiveFinite(centralRadius)) {
        return 'the central radius is not a positive finite number';
    }
    return null;
}

// The angle at the origin between the centres of two touching ring circles
// of radii a and b around a central circle of radius R.
function pairAngle(R, a, b) {
    const s = (a / (R + a)) * (b / (R + b));
    return 2 * Math.asin(Math.sqrt(Math.min(1, s)));
}

function extremes(radii) {
    let smallest = 0;
    let largest = 0;
    radii.forEach((r, i) => {
        if (r < radii[smallest]) {
            smallest = i;
        }
        if (r > radii[largest]) {
            largest = i;
        }
    });
    return {
        smallest: { index: smallest + 1, radius: radii[smallest] },
        largest: { index: largest + 1, radius: radii[largest] },
    };
}

// The ring's geometry in the drawing's units. Returns
//   { drawable: false, problem, count }
// or
//   { drawable: true, count,
//     scale (drawing units per unit of the radii; Infinity when every
//       length is below about 1e-306, the drawing being right all the same),
//     frame: { x, y, width, height } (the viewBox),
//     central: { x, y, r, tooSmall },
//     circles: [{ index, x, y, r, tooSmall }] (index 1 to N),
//     angles (theta_1 to theta_N, radians; theta_N from circle N to circle 1),
//     closingAngle (the turn less the sum of all N angles, radians),
//     closingGap (the distance between circles N and 1 as drawn, less the
//       sum of their radii: negative where they overlap; drawing units),
//     smallest, largest ({ index, radius }, in the radii's units) }
export function ringLayout({ centralRadius, radii }) {
    const count = Array.isArray(radii) ? radii.length : 0;
    const problem = problemOf(centralRadius, radii);
    if (problem !== null) {
        return { drawable: false, problem, count };
    }
    // The lengths in units of the largest, so that neither the largest
    // doubles nor the smallest leave the range on the way.
    const unit = Math.max(centralRadius, ...radii);
    const R = centralRadius / unit;
    const r = radii.map((radius) => radius / unit);
    const angles = r.map((radius, i) => pairAngle(R, radius, r[(i + 1) % count]));
    const placed = [];
    let direction = -Math.PI / 2;
    for (let i = 0; i < count; ++i) {
        const distance = R + r[i];
        placed.push({ x: distance * Math.cos(direction), y: distance * Math.sin(direction), r: r[i] });
        direction += angles[i];
    }
    let minX = -R;
    let maxX = R;
    let minY = -R;
    let maxY = R;
    for (const c of placed) {
        minX = Math.min(minX, c.x - c.r);
        maxX = Math.max(maxX, c.x + c.r);
        minY = Math.min(minY, c.y - c.r);
        maxY = Math.max(maxY, c.y + c.r);
    }
    const k = (Frame - 2 * Margin) / Math.max(maxX - minX, maxY - minY);
    const circles = placed.map((c, i) => ({
        index: i + 1,
        x: c.x * k,
        y: c.y * k,
        r: c.r * k,
        tooSmall: c.r * k < VisibleRadius,
    }));
    const last = circles[count - 1];
    const first = circles[0];
    const closingGap = Math.hypot(last.x - first.x, last.y - first.y) - (last.r + first.r);
    return {
        drawable: true,
        count,
        scale: k / unit,
        frame: {
            x: minX * k - Margin,
            y: minY * k - Margin,
            width: (maxX - minX) * k + 2 * Margin,
            height: (maxY - minY) * k + 2 * Margin,
        },
        central: { x: 0, y: 0, r: R * k, tooSmall: R * k < VisibleRadius },
        circles,
        angles,
        closingAngle: 2 * Math.PI - angles.reduce((sum, angle) => sum + angle, 0),
        closingGap,
        ...extremes(radii),
    };
}

// A length as a reader wants it: at most six significant digits.
function formatLength(value) {
    return String(Number(value.toPrecision(6)));
}

// 1, 2, 3, 5, 7, 8, 9 as "1–3, 5, 7–9".
function formatIndices(indices) {
    const runs = [];
    for (const index of indices) {
        const run = runs[runs.length - 1];
        if (run && index === run[1] + 1) {
            run[1] = index;
        } else {
            runs.push([index, index]);
        }
    }
    return runs.map(([from, to]) => (from === to ? `${from}` : `${from}\u2013${to}`)).join(', ');
}

function titleOf(layout) {
    const circles = layout.count === 1 ? '1 circle' : `${layout.count} circles`;
    return `Ring of ${circles} around a central circle`;
}

// The drawing in words: N, the smallest and largest radius, the central
// radius, the circles too small to see at the drawing's scale, and a gap
// or overlap between the last and first circles that the drawing shows.
export function ringDescription(ring) {
    const layout = ringLayout(ring);
    return describe(layout, ring);
}

function describe(layout, { centralRadius }) {
    if (!layout.drawable) {
        return `The ring cannot be drawn: ${layout.problem}.`;
    }
    const { count, smallest, largest } = layout;
    const sentences = [`${titleOf(layout)}, drawn to scale.`, `Central radius ${formatLength(centralRadius)}.`];
    if (smallest.radius === largest.radius) {
        sentences.push(count === 1 ? `Ring radius ${formatLength(smallest.radius)}.`
            : `All ${count} ring circles have radius ${formatLength(smallest.radius)}.`);
    } else {
        sentences.push(`Ring radii from ${formatLength(smallest.radius)} (circle ${smallest.index}) `
            + `to ${formatLength(largest.radius)} (circle ${largest.index}).`);
    }
    const hidden = layout.circles.filter((c) => c.tooSmall).map((c) => c.index);
    if (layout.central.tooSmall || hidden.length > 0) {
        const parts = [];
        if (layout.central.tooSmall) {
            parts.push('the central circle');
        }
        if (hidden.length > 0) {
            parts.push(`${hidden.length === 1 ? 'circle' : 'circles'} ${formatIndices(hidden)}`);
        }
        sentences.push(`Too small to see at this scale, each marked by a red ring: ${parts.join('; ')}.`);
    }
    if (count > 1 && Math.abs(layout.closingGap) >= VisibleRadius / 4) {
        const size = formatLength(Math.abs(layout.closingGap) / layout.scale);
        sentences.push(`The central radius found does not close the ring exactly: circles ${count} `
            + `and 1 are drawn with ${layout.closingGap > 0 ? 'a gap' : 'an overlap'} of ${size}.`);
    }
    return sentences.join(' ');
}

function element(document, name, attributes) {
    const node = document.createElementNS(SvgNamespace, name);
    for (const [key, value] of Object.entries(attributes)) {
        node.setAttribute(key, String(value));
    }
    return node;
}

function withTitle(document, node, text) {
    const title = element(document, 'title', {});
    title.textContent = text;
    node.append(title);
    return node;
}

// A ring of fixed size around a point, drawn as a path, so that the
// drawing's <circle> elements are the ring's own.
function marker(document, x, y, which) {
    const r = MarkerRadius;
    return element(document, 'path', {
        class: 'too-small',
        'data-circle': which,
        d: `M ${x - r} ${y} a ${r} ${r} 0 1 0 ${2 * r} 0 a ${r} ${r} 0 1 0 ${-2 * r} 0`,
        fill: 'none',
        stroke: '#c00000',
        'stroke-width': 2,
        'vector-effect': 'non-scaling-stroke',
    });
}

// The drawing as an <svg> of the document's, to be placed in a frame: it
// takes the frame's width and keeps its proportions (viewBox). Its text
// alternative is its <title> and <desc>.
export function ringSvg(document, ring) {
    const layout = ringLayout(ring);
    const id = `ring-drawing-${++drawings}`;
    const viewBox = layout.drawable ? layout.frame : { x: 0, y: 0, width: Frame, height: 0.15 * Frame };
    const svg = element(document, 'svg', {
        class: 'ring-drawing',
        viewBox: `${viewBox.x} ${viewBox.y} ${viewBox.width} ${viewBox.height}`,
        preserveAspectRatio: 'xMidYMid meet',
        role: 'img',
        'aria-labelledby': `${id}-title ${id}-desc`,
    });
    const title = element(document, 'title', { id: `${id}-title` });
    title.textContent = layout.drawable ? titleOf(layout) : 'Ring not drawn';
    const desc = element(document, 'desc', { id: `${id}-desc` });
    desc.textContent = describe(layout, ring);
    svg.append(title, desc);
    if (!layout.drawable) {
        // Two lines, each within the frame's width at this size.
        ['The ring cannot be drawn:', `${layout.problem}.`].forEach((line, i) => {
            const text = element(document, 'text', {
                x: Frame / 2, y: (0.06 + 0.05 * i) * Frame, 'text-anchor': 'middle', 'font-size': 0.026 * Frame,
            });
            text.textContent = line;
            svg.append(text);
        });
        return svg;
    }
    const stroke = { 'stroke-width': 1, 'vector-effect': 'non-scaling-stroke' };
    svg.append(withTitle(document, element(document, 'circle', {
        class: 'central', cx: 0, cy: 0, r: layout.central.r, fill: '#d6e4f0', stroke: '#1f4e79', ...stroke,
    }), `Central circle, radius ${formatLength(ring.centralRadius)}`));
    const circles = element(document, 'g', { class: 'ring' });
    for (const c of layout.circles) {
        circles.append(withTitle(document, element(document, 'circle', {
            class: 'ring-circle', 'data-index': c.index, cx: c.x, cy: c.y, r: c.r,
            fill: '#fbe3b8', 'fill-opacity': 0.6, stroke: '#7a4b00', ...stroke,
        }), `Circle ${c.index}, radius ${formatLength(ring.radii[c.index - 1])}`));
    }
    svg.append(circles);
    const markers = element(document, 'g', { class: 'markers' });
    if (layout.central.tooSmall) {
        markers.append(marker(document, 0, 0, 'central'));
    }
    for (const c of layout.circles.filter((circle) => circle.tooSmall)) {
        markers.append(marker(document, c.x, c.y, c.index));
    }
    if (markers.childNodes.length > 0) {
        svg.append(markers);
    }
    return svg;
}
