'use strict';
// The module gets the environment the process was started with, whole:
// names that are integers, such as 87, which Node's process.env hides, in
// their place among the others, and bytes that are no UTF-8 as they are.
const test = require('node:test');
const assert = require('node:assert');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const run = path.join(__dirname, '..', 'lib', 'run.js');
const printer = `
    const entries = require(${JSON.stringify(run)}).processEnvironment();
    process.stdout.write(JSON.stringify(entries.map((entry) => Buffer.from(entry).toString('hex'))));
`;

const hex = (text) => Buffer.from(text, 'latin1').toString('hex');

test('the entries the process was started with, in their order, integer names and raw bytes too',
    { skip: !fs.existsSync('/proc/self/environ') && 'no /proc: the environment comes from env(1) there' }, () => {
        // A shell puts the bytes E9 74 E9 in place: an argument from here
        // would go as UTF-8.
        const output = childProcess.execFileSync('sh', ['-c',
            'exec env -i FIRST=1 87=N "LATIN=$(printf \'\\351t\\351\')" LAST=2 "$0" -e "$1"',
            process.execPath, printer], { encoding: 'latin1' });
        const entries = JSON.parse(output);
        assert.deepStrictEqual(entries, [hex('FIRST=1'), hex('87=N'), hex('LATIN=\xe9t\xe9'), hex('LAST=2')]);
    });
