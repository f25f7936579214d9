// The batch of tolve.in files the page runs at once: the rings of the
// README and of the program's own edge cases, every error a ring can end
// with, inputs whose bytes straddle the reader's 128-byte blocks, names
// that look like markup or repeat, and rings of random radii.
//
// shown is the run's name in the table, zipFolder the folder its tolve.out
// takes in the page's zip: the name with the characters no unzipper takes
// (controls, / \ : * ? " < > |, a leading dot) made "_". A name met again
// gets " (2)", " (3)", ... in both.

// A small generator with a fixed seed, so that every run tests the same rings.
function generator(seed) {
    let state = seed >>> 0;
    return () => {
        state = (state + 0x6D2B79F5) >>> 0;
        let t = state;
        t = Math.imul(t ^ (t >>> 15), t | 1);
        t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
        return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
}

export function batchCases() {
    const text = (name, content, zipFolder = name, shown = name) => ({ name, bytes: Buffer.from(content, 'latin1'), zipFolder, shown });
    const ones = (count) => Array(count).fill('1').join(' ');
    const cases = [
        text('example.in', '6\r\n1 1 1 1 1 1\r\n'),
        text('three.in', '3\n1 1 1'),
        text('four.in', '4 1 1 1 1'),
        text('one-two-three.in', '3 1 2 3'),
        text('hundred.in', `100 ${ones(100)}`),
        text('empty.in', ''),
        text('blanks.in', ' \t\r\n\f\v\u0000 '),
        text('zero.in', '0'),
        text('one.in', '1 5'),
        text('two.in', '2 1 1'),
        text('hex.in', '$6 1 1 1 1 1 1'),
        text('plus.in', '+6 1E0 1.0 +1 1 1. .1e1'),
        text('missing-radius.in', '3 1 1'),
        text('zero-next-to-one.in', '4 2 0 2 2'),
        text('division.in', '3 -1e12 5 5'),
        text('overflow.in', '3 1e4932 1e4932 1'),
        text('beyond-range.in', '3 1e5000 1 1'),
        text('tiny.in', '3 1e-4000 1e-4000 1e-4000'),
        text('point-in-n.in', '3.5 1 1 1'),
        text('letters.in', 'abc'),
        text('comma.in', '3 1,5 1 1'),
        text('dangling-exponent.in', '3 1.5e 1 1'),
        text('ring-of-101.in', `101 ${ones(101)}`),
        text('ring-of-102.in', `102 ${ones(101)} x`),
        text('negative.in', '-1 1 1'),
        text('too-large-n.in', '32768'),
        text('byte-order-mark.in', '\u00EF\u00BB\u00BF6 1 1 1 1 1 1'),
        text('ctrl-z.in', '3 1 1 1\u001A garbage'),
        text('ctrl-z-early.in', '3 1\u001A1 1'),
        text('after-the-last.in', '3 1 1 1 and then anything'),
        text('straddling.in', `${' '.repeat(125)}3 1.00000000000000000001 1 1`),
        text('long-token.in', `3 ${'1'.repeat(70)} 1 1`),
        text('<img src=x onerror=alert(1)>.in', '3 1 2 3', '_img src=x onerror=alert(1)_.in'),
        text('<b>bold</b>', '4 1 1 1 1', '_b_bold__b_'),
        text('.hidden', '3 1 1 1', '_hidden'),
        text('example.in', '6 1 1 1 1 1 1', 'example.in (2)', 'example.in (2)'),
        text('Ünïcode ring.in', '3 2 2 2'),
    ];
    const random = generator(20261225);
    for (let i = 0; i < 10; ++i) {
        const count = 3 + Math.floor(random() * 98);
        const radii = [];
        for (let j = 0; j < count; ++j) {
            const exponent = Math.floor(random() * 7) - 3;
            radii.push((random() * 10 ** exponent).toPrecision(1 + Math.floor(random() * 17)));
        }
        const lineEnd = i % 2 === 0 ? '\r\n' : '\n';
        cases.push(text(`random-${i + 1}.in`, `${count}${lineEnd}${radii.join(lineEnd)}${lineEnd}`));
    }
    return cases;
}
