'use strict';
// The part of the WASI services the runner and the page share: its numbers
// against wasi-libc's own header, the vectors of buffers walked while the
// memory grows, the handle table, and the services that know nothing of
// files, over a memory of the test's own.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const {
    ERRNO, FILETYPE, OFLAGS, FDFLAGS, LOOKUP_SYMLINK_FOLLOW, WHENCE, RIGHTS_FD_READ, RIGHTS_FD_WRITE, RIGHTS_ALL,
    HANDLE_LIMIT, ProcessExit, MemoryViews, transferVector, HandleTable, sharedServices,
} = require('../lib/wasi_core.js');

const header = '/usr/include/wasm32-wasi/wasi/api.h';

// The header's constants of one kind, `__WASI_<KIND>_<NAME>`, by name.
function headerConstants(text, kind) {
    const found = {};
    // A value, (UINT8_C(3)), or a bit, ((__wasi_rights_t)(1 << 6)).
    const constant = String.raw`UINT\d+_C\((\d+)\)|\(__wasi_\w+_t\)\(1 << (\d+)\)`;
    const pattern = new RegExp(String.raw`^#define __WASI_${kind}_(\w+) \((?:${constant})\)$`, 'gm');
    for (const [, name, value, bit] of text.matchAll(pattern)) {
        found[name] = value !== undefined ? Number(value) : 1n << BigInt(bit);
    }
    return found;
}

test('the numbers are wasi-libc\'s', { skip: !fs.existsSync(header) && `no ${header} (Debian's wasi-libc)` }, () => {
    const text = fs.readFileSync(header, 'utf8');
    const errnos = Object.fromEntries(Object.entries(headerConstants(text, 'ERRNO'))
        .map(([name, value]) => [name === 'SUCCESS' ? name : `E${name}`, value]));
    assert.strictEqual(Object.keys(errnos).length, 77);
    assert.deepStrictEqual(ERRNO, errnos);
    assert.deepStrictEqual(FILETYPE, headerConstants(text, 'FILETYPE'));
    assert.deepStrictEqual(WHENCE, headerConstants(text, 'WHENCE'));
    const asNumbers = (flags) => Object.fromEntries(Object.entries(flags).map(([name, bit]) => [name, Number(bit)]));
    assert.deepStrictEqual(OFLAGS, asNumbers(headerConstants(text, 'OFLAGS')));
    assert.deepStrictEqual(FDFLAGS, asNumbers(headerConstants(text, 'FDFLAGS')));
    assert.strictEqual(LOOKUP_SYMLINK_FOLLOW, Number(headerConstants(text, 'LOOKUPFLAGS').SYMLINK_FOLLOW));
    const rights = headerConstants(text, 'RIGHTS');
    assert.strictEqual(RIGHTS_FD_READ, rights.FD_READ);
    assert.strictEqual(RIGHTS_FD_WRITE, rights.FD_WRITE);
    assert.strictEqual(RIGHTS_ALL, Object.values(rights).reduce((all, right) => all | right, 0n));
});

test('the error numbers both hosts give', () => {
    // Those the page and the runner answer themselves, as preview 1
    // numbers them; the rest come from the host's codes by name.
    const table = [
        ['SUCCESS', 0], ['EACCES', 2], ['EBADF', 8], ['EEXIST', 20], ['EINVAL', 28], ['EIO', 29],
        ['EISDIR', 31], ['ELOOP', 32], ['EMFILE', 33], ['ENOENT', 44], ['ENOSYS', 52], ['ENOTDIR', 54],
        ['ENOTSUP', 58], ['ESPIPE', 70], ['ENOTCAPABLE', 76],
    ];
    for (const [name, value] of table) {
        assert.strictEqual(ERRNO[name], value, name);
    }
    // Every number from 0 to 76 once.
    assert.deepStrictEqual(Object.values(ERRNO).sort((a, b) => a - b), [...Array(77).keys()]);
    assert.strictEqual(RIGHTS_ALL, (1n << 30n) - 1n);
});

// A memory of one page with a vector of `buffers` ([start, length] each)
// at 0, and its views.
function memoryWithVector(buffers) {
    const memory = new WebAssembly.Memory({ initial: 1, maximum: 4 });
    const views = new MemoryViews(() => memory);
    buffers.forEach(([start, length], index) => {
        views.data().setUint32(8 * index, start, true);
        views.data().setUint32(8 * index + 4, length, true);
    });
    return { memory, views };
}

test('a vector of buffers walked while the memory grows, up to the first buffer not filled', () => {
    const cases = [
        // [buffers, bytes each move takes at most, bytes moved in all, moves made]
        { buffers: [[100, 4], [200, 3], [70000, 2]], limit: 8, moved: 9, moves: 3 },
        { buffers: [[100, 2], [200, 3], [300, 5], [400, 1]], limit: 3, moved: 8, moves: 3 },
        { buffers: [[100, 0], [200, 3]], limit: 8, moved: 3, moves: 2 },
        { buffers: [], limit: 8, moved: 0, moves: 0 },
    ];
    for (const { buffers, limit, moved, moves } of cases) {
        const { memory, views } = memoryWithVector(buffers);
        const seen = [];
        let next = 1;
        const total = transferVector(views, 0, buffers.length, (bytes, start, length) => {
            // The memory as it is now: the first move grew it, and the
            // buffer at 70000 lies in the page it added.
            assert.strictEqual(bytes.buffer, memory.buffer);
            const count = Math.min(length, limit);
            for (let i = 0; i < count; ++i) {
                bytes[start + i] = next++;
            }
            seen.push([start, length]);
            if (seen.length === 1) {
                memory.grow(1);
            }
            return count;
        });
        assert.strictEqual(total, moved, JSON.stringify(buffers));
        assert.deepStrictEqual(seen, buffers.slice(0, moves));
        const written = new Uint8Array(memory.buffer);
        let expected = 1;
        for (const [start, length] of seen) {
            const count = Math.min(length, limit);
            assert.deepStrictEqual([...written.subarray(start, start + count)],
                Array.from({ length: count }, () => expected++));
        }
    }
});

test('the memory\'s views are made again only when it has grown', () => {
    const { memory, views } = memoryWithVector([]);
    const before = views.data();
    assert.strictEqual(views.data(), before);
    assert.strictEqual(views.bytes().length, 65536);
    memory.grow(1);
    assert.notStrictEqual(views.data(), before);
    assert.strictEqual(views.data().byteLength, 2 * 65536);
    assert.strictEqual(views.bytes().length, 2 * 65536);
    assert.throws(() => views.range(2 * 65536 - 1, 2), RangeError);
});

test('a new handle takes the lowest free number, none beyond the limit', () => {
    const handles = new HandleTable([[0, 'in'], [1, 'out'], [2, 'err'], [3, 'directory']]);
    assert.strictEqual(handles.add('a'), 4);
    assert.strictEqual(handles.add('b'), 5);
    handles.delete(4);
    assert.strictEqual(handles.add('c'), 4);
    handles.delete(1);
    assert.strictEqual(handles.add('d'), 1);
    while (handles.size < HANDLE_LIMIT) {
        handles.add('more');
    }
    assert.strictEqual(handles.add('one too many'), undefined);
    assert.strictEqual(handles.size, HANDLE_LIMIT);
    assert.strictEqual(handles.get(HANDLE_LIMIT - 1), 'more');
});

// The shared services over a memory of their own, with handle 3 a preopened
// "." and handle 4 a granted directory named in UTF-8.
function services(args, env) {
    const memory = new WebAssembly.Memory({ initial: 1 });
    const views = new MemoryViews(() => memory);
    const handles = new HandleTable([[0, {}], [1, {}], [2, {}], [3, { preopen: '.' }], [4, { preopen: '/données' }]]);
    const random = [];
    const calls = sharedServices({
        views, handles, args: () => args, env: () => env,
        monotonicNanoseconds: () => 123456789n,
        fillRandom: (bytes) => {
            random.push(bytes.length);
            bytes.fill(0xa5);
        },
    });
    const data = () => new DataView(memory.buffer);
    return { calls, memory, random, data, bytes: () => new Uint8Array(memory.buffer) };
}

test('arguments and environment: their sizes, and each copied with its NUL', () => {
    const cases = [
        { strings: ['tolve'], size: 6 },
        { strings: [], size: 0 },
        // Strings as UTF-8, bytes as they are.
        { strings: ['été', Uint8Array.of(0x4c, 0x3d, 0xe9), 'A='], size: 6 + 4 + 3 },
    ];
    for (const { strings, size } of cases) {
        for (const [sizes, get, run] of [['args_sizes_get', 'args_get', services(strings, ['X=1'])],
            ['environ_sizes_get', 'environ_get', services(['tolve'], strings)]]) {
            assert.strictEqual(run.calls[sizes](16, 20), ERRNO.SUCCESS);
            assert.strictEqual(run.data().getUint32(16, true), strings.length);
            assert.strictEqual(run.data().getUint32(20, true), size);
            assert.strictEqual(run.calls[get](100, 200), ERRNO.SUCCESS);
            const all = run.bytes().subarray(200, 200 + size);
            const expected = Buffer.concat(strings.map((text) => Buffer.concat([Buffer.from(text), Buffer.of(0)])));
            assert.deepStrictEqual(Buffer.from(all), expected, `${get} ${strings}`);
            let at = 200;
            strings.forEach((text, index) => {
                assert.strictEqual(run.data().getUint32(100 + 4 * index, true), at);
                at += Buffer.from(text).length + 1;
            });
            assert.strictEqual(run.bytes()[200 + size], 0);
        }
    }
});

test('the preopened directories\' names, and every other handle refused', () => {
    const { calls, data, bytes } = services(['tolve'], []);
    const cases = [
        // [handle, buffer's length, errno, name's length, name]
        [3, 1, ERRNO.SUCCESS, 1, '.'],
        [3, 0, ERRNO.EINVAL, 1, null],
        [4, 9, ERRNO.SUCCESS, 9, '/données'],
        [4, 20, ERRNO.SUCCESS, 9, '/données'],
        [4, 8, ERRNO.EINVAL, 9, null],
        [0, 10, ERRNO.EBADF, null, null],
        [5, 10, ERRNO.EBADF, null, null],
    ];
    for (const [fd, length, errno, nameLength, name] of cases) {
        bytes().fill(0xff, 0, 64);
        assert.strictEqual(calls.fd_prestat_get(fd, 0), nameLength === null ? ERRNO.EBADF : ERRNO.SUCCESS);
        if (nameLength !== null) {
            assert.strictEqual(data().getUint8(0), 0);
            assert.strictEqual(data().getUint32(4, true), nameLength);
        }
        assert.strictEqual(calls.fd_prestat_dir_name(fd, 32, length), errno, `${fd} ${length}`);
        const written = Buffer.from(bytes().subarray(32, 32 + length));
        if (name !== null) {
            assert.strictEqual(written.subarray(0, nameLength).toString(), name);
            assert.ok(written.subarray(nameLength).every((byte) => byte === 0xff));
        } else {
            assert.ok(written.every((byte) => byte === 0xff));
        }
    }
});

test('clocks, random bytes and the end of the program', () => {
    const { calls, data, random, bytes } = services(['tolve'], []);
    const before = BigInt(Date.now()) * 1000000n;
    assert.strictEqual(calls.clock_time_get(0, 0n, 8), ERRNO.SUCCESS);
    const realTime = data().getBigUint64(8, true);
    assert.ok(realTime >= before && realTime <= BigInt(Date.now()) * 1000000n);
    assert.strictEqual(calls.clock_time_get(1, 0n, 8), ERRNO.SUCCESS);
    assert.strictEqual(data().getBigUint64(8, true), 123456789n);
    assert.strictEqual(calls.clock_res_get(1, 16), ERRNO.SUCCESS);
    assert.strictEqual(data().getBigUint64(16, true), 1000n);
    assert.strictEqual(calls.random_get(100, 5), ERRNO.SUCCESS);
    assert.deepStrictEqual(random, [5]);
    assert.deepStrictEqual([...bytes().subarray(99, 106)], [0, 0xa5, 0xa5, 0xa5, 0xa5, 0xa5, 0]);
    assert.throws(() => calls.random_get(65535, 2), RangeError);
    assert.strictEqual(calls.sched_yield(), ERRNO.SUCCESS);
    assert.throws(() => calls.proc_exit(3), (error) => error instanceof ProcessExit && error.status === 3);
});
