'use strict';
// The runner's WASI services, call by call, at their own interface: the
// errno of a host failure it has no name for, the link rules, handles that
// must not wait (terminals, FIFOs), short reads and writes, append handles.
const test = require('node:test');
const assert = require('node:assert');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { ERRNO } = require('../lib/wasi.js');
const { WasiHarness, scratchDirectory, WHENCE } = require('./support/wasi_harness.js');

const linux = process.platform === 'linux';

test('a host failure without a WASI name is EIO: a read at 2^60', (t) => {
    const root = scratchDirectory(t);
    fs.writeFileSync(path.join(root, 'data'), 'abc');
    const wasi = new WasiHarness(root);
    const { fd } = wasi.open('data');
    assert.strictEqual(wasi.seek(fd, 2n ** 60n).errno, ERRNO.SUCCESS);
    assert.strictEqual(wasi.read(fd, [4]).errno, ERRNO.EIO);
});

// Each name opened for reading: its errno, and what it reads when it opens.
test('links: the limit of 40, absolute targets inside, missing components, ".." only as a whole name', (t) => {
    const top = scratchDirectory(t);
    const root = path.join(top, 'granted');
    fs.mkdirSync(path.join(root, 'sub'), { recursive: true });
    fs.writeFileSync(path.join(root, 'data.in'), 'data');
    fs.writeFileSync(path.join(root, '..data'), 'dots');
    fs.writeFileSync(path.join(top, 'outside'), 'secret');
    // chain-0 is the file; chain-n links to chain-(n-1).
    fs.symlinkSync('data.in', path.join(root, 'chain-1'));
    for (let n = 2; n <= 41; ++n) {
        fs.symlinkSync(`chain-${n - 1}`, path.join(root, `chain-${n}`));
    }
    // A relative link to an absolute one: the absolute target is walked
    // from the granted directory, not from the link's own directory.
    fs.symlinkSync(path.join(root, 'data.in'), path.join(root, 'sub', 'abs'));
    fs.symlinkSync('sub/abs', path.join(root, 'via-abs'));
    fs.symlinkSync(path.join(root, '..data'), path.join(root, 'abs-dots'));
    fs.symlinkSync('..data', path.join(root, 'rel-dots'));
    fs.symlinkSync(path.join(root, '..'), path.join(root, 'abs-parent'));
    fs.symlinkSync(path.join(top, 'outside'), path.join(root, 'abs-outside'));
    fs.symlinkSync('gone/../data.in', path.join(root, 'through-gone'));
    const cases = [
        { name: 'chain-40', errno: ERRNO.SUCCESS, bytes: 'data' },
        { name: 'chain-41', errno: ERRNO.ELOOP },
        { name: 'via-abs', errno: ERRNO.SUCCESS, bytes: 'data' },
        { name: 'sub/abs', errno: ERRNO.SUCCESS, bytes: 'data' },
        { name: 'gone/../data.in', errno: ERRNO.ENOENT },
        { name: 'through-gone', errno: ERRNO.ENOENT },
        { name: '..data', errno: ERRNO.SUCCESS, bytes: 'dots' },
        { name: 'abs-dots', errno: ERRNO.SUCCESS, bytes: 'dots' },
        { name: 'rel-dots', errno: ERRNO.SUCCESS, bytes: 'dots' },
        { name: 'sub/../..data', errno: ERRNO.SUCCESS, bytes: 'dots' },
        { name: 'abs-parent/outside', errno: ERRNO.ENOTCAPABLE },
        { name: 'abs-outside', errno: ERRNO.ENOTCAPABLE },
        { name: '../granted/data.in', errno: ERRNO.ENOTCAPABLE },
    ];
    const wasi = new WasiHarness(root);
    for (const c of cases) {
        const { errno, fd } = wasi.open(c.name);
        assert.strictEqual(errno, c.errno, `${c.name}: errno ${errno}, not ${c.errno}`);
        if (c.bytes !== undefined) {
            assert.strictEqual(wasi.read(fd, [16]).bytes, c.bytes, c.name);
            wasi.close(fd);
        }
    }
});

// The host's open flags of a handle, as Linux shows them.
function hostFlags(hostFd) {
    const info = fs.readFileSync(`/proc/self/fdinfo/${hostFd}`, 'utf8');
    return parseInt(/^flags:\s*([0-7]+)/m.exec(info)[1], 8);
}

test('a terminal or another device, and a FIFO for writing, are opened without waiting',
    { skip: !linux && 'the host flags are read from /proc' }, (t) => {
        const root = scratchDirectory(t);
        fs.writeFileSync(path.join(root, 'file'), '');
        childProcess.execFileSync('mkfifo', [path.join(root, 'fifo')]);
        // A reader, so that the FIFO's writer has one.
        const reader = fs.openSync(path.join(root, 'fifo'), fs.constants.O_RDONLY | fs.constants.O_NONBLOCK);
        t.after(() => fs.closeSync(reader));
        const cases = [
            { root: '/dev', name: 'null', write: true, waits: false },
            { root: '/dev', name: 'zero', write: false, waits: false },
            { root, name: 'fifo', write: true, waits: false },
            { root, name: 'file', write: true, waits: true },
        ];
        for (const c of cases) {
            const wasi = new WasiHarness(c.root);
            const { errno, fd } = wasi.open(c.name, { read: !c.write, write: c.write });
            assert.strictEqual(errno, ERRNO.SUCCESS, c.name);
            const nonBlocking = (hostFlags(wasi.wasi.handles.get(fd).hostFd) & fs.constants.O_NONBLOCK) !== 0;
            assert.strictEqual(nonBlocking, !c.waits, `${c.name}: O_NONBLOCK ${nonBlocking}`);
            wasi.close(fd);
        }
    });

test('a read stops at the first buffer it does not fill: a FIFO holding 3 bytes, two buffers', (t) => {
    const root = scratchDirectory(t);
    const fifo = path.join(root, 'fifo');
    childProcess.execFileSync('mkfifo', [fifo]);
    // Opened for reading and writing, the writer neither waits nor ends
    // the FIFO's data.
    const writer = fs.openSync(fifo, fs.constants.O_RDWR);
    t.after(() => fs.closeSync(writer));
    fs.writeSync(writer, 'abc');
    let waits = 0;
    const wasi = new WasiHarness(root, {
        blocking: {
            begin() {
                // A second read of the FIFO would wait for good: one byte
                // more lets it end, and the test fail on what it read.
                if (++waits === 3) {
                    fs.writeSync(writer, 'X');
                }
            },
            end() {},
        },
    });
    const { fd } = wasi.open('fifo');
    assert.strictEqual(waits, 1, 'the open of a FIFO for reading is a call that may wait');
    assert.deepStrictEqual(wasi.read(fd, [4, 4]), { errno: ERRNO.SUCCESS, bytes: 'abc' });
    assert.strictEqual(waits, 2, 'one read of the FIFO');
    wasi.close(fd);
});

test('a write cut by the file size limit returns what it wrote; the next one fails with EFBIG',
    { skip: !fs.existsSync('/usr/bin/prlimit') && 'no prlimit' }, (t) => {
        const root = scratchDirectory(t);
        const script = `
            const { WasiHarness } = require(${JSON.stringify(path.join(__dirname, 'support', 'wasi_harness.js'))});
            const wasi = new WasiHarness(${JSON.stringify(root)});
            const { fd } = wasi.open('out', { read: false, write: true, create: true });
            const first = wasi.write(fd, 'x'.repeat(3000));
            const second = wasi.write(fd, 'y');
            process.stdout.write(JSON.stringify([first, second]));
        `;
        const output = childProcess.execFileSync('/usr/bin/prlimit', ['--fsize=1024', process.execPath, '-e', script],
            { encoding: 'utf8' });
        assert.deepStrictEqual(JSON.parse(output), [
            { errno: ERRNO.SUCCESS, count: 1024 },
            { errno: ERRNO.EFBIG, count: 0 },
        ]);
        assert.strictEqual(fs.statSync(path.join(root, 'out')).size, 1024);
    });

test('an append handle writes at the end and cannot be moved', (t) => {
    const root = scratchDirectory(t);
    fs.writeFileSync(path.join(root, 'log'), 'abc');
    const wasi = new WasiHarness(root);
    const { fd } = wasi.open('log', { read: false, write: true, append: true });
    assert.strictEqual(wasi.seek(fd, 0, WHENCE.SET).errno, ERRNO.ESPIPE);
    assert.deepStrictEqual(wasi.write(fd, 'de'), { errno: ERRNO.SUCCESS, count: 2 });
    wasi.close(fd);
    assert.strictEqual(fs.readFileSync(path.join(root, 'log'), 'latin1'), 'abcde');
    // A handle opened for writing without append moves, and writes there.
    const plain = wasi.open('log', { read: false, write: true });
    assert.deepStrictEqual(wasi.seek(plain.fd, 1, WHENCE.SET), { errno: ERRNO.SUCCESS, position: 1n });
    wasi.write(plain.fd, 'Z');
    wasi.close(plain.fd);
    assert.strictEqual(fs.readFileSync(path.join(root, 'log'), 'latin1'), 'aZcde');
});
