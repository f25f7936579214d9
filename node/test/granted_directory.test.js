'use strict';
// The runner's WASI resolves every name inside the granted directory, links
// followed by its own walk: a name or link that leads out is refused with
// ENOTCAPABLE (which the program reports as access denied), one that stays
// inside is followed, wherever it is spelt from.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { Wasi, ERRNO } = require('../lib/wasi.js');

const RIGHTS_FD_READ = 1n << 1n;
const RIGHTS_FD_WRITE = 1n << 6n;
const OFLAGS_CREAT = 1;
const OFLAGS_TRUNC = 8;
const LOOKUP_SYMLINK_FOLLOW = 1;

// A granted directory with a file, links of every kind, and a file beside
// the directory that no name may reach.
function grantedDirectory() {
    const top = fs.mkdtempSync(path.join(os.tmpdir(), 'tolve-granted-'));
    const root = path.join(top, 'granted');
    fs.mkdirSync(path.join(root, 'sub'), { recursive: true });
    fs.writeFileSync(path.join(root, 'tolve.in'), '6 1 1 1 1 1 1');
    fs.writeFileSync(path.join(top, 'outside'), 'secret');
    fs.symlinkSync('tolve.in', path.join(root, 'relative'));
    fs.symlinkSync('../tolve.in', path.join(root, 'sub', 'up-one'));
    fs.symlinkSync(path.join(root, 'tolve.in'), path.join(root, 'absolute-inside'));
    fs.symlinkSync('../outside', path.join(root, 'climbs-out'));
    fs.symlinkSync(path.join(top, 'outside'), path.join(root, 'absolute-outside'));
    fs.symlinkSync('loop-b', path.join(root, 'loop-a'));
    fs.symlinkSync('loop-a', path.join(root, 'loop-b'));
    return { top, root };
}

// The runner's WASI over a memory of its own; opens `name` from handle 3
// and gives the errno, and the bytes read when the open succeeded.
function openInGranted(root, name, { create = false } = {}) {
    const wasi = new Wasi({ args: ['test'], env: [], root });
    const memory = new WebAssembly.Memory({ initial: 1 });
    wasi.setMemory(memory);
    const bytes = new Uint8Array(memory.buffer);
    const encoded = Buffer.from(name);
    bytes.set(encoded, 1024);
    const errno = wasi.wasiImport.path_open(3, LOOKUP_SYMLINK_FOLLOW, 1024, encoded.length,
        create ? OFLAGS_CREAT | OFLAGS_TRUNC : 0, create ? RIGHTS_FD_WRITE : RIGHTS_FD_READ, 0n, 0, 0);
    if (errno !== ERRNO.SUCCESS) {
        return { errno };
    }
    const fd = new DataView(memory.buffer).getUint32(0, true);
    if (create) {
        wasi.wasiImport.fd_close(fd);
        return { errno };
    }
    // One buffer of 64 bytes at 2048, listed at 512.
    const view = new DataView(memory.buffer);
    view.setUint32(512, 2048, true);
    view.setUint32(516, 64, true);
    assert.strictEqual(wasi.wasiImport.fd_read(fd, 512, 1, 520), ERRNO.SUCCESS);
    const got = view.getUint32(520, true);
    wasi.wasiImport.fd_close(fd);
    return { errno, contents: Buffer.from(memory.buffer, 2048, got).toString() };
}

test('names and links are followed inside the granted directory and refused outside it', () => {
    const { top, root } = grantedDirectory();
    try {
        const cases = [
            { name: 'tolve.in', errno: ERRNO.SUCCESS, contents: '6 1 1 1 1 1 1' },
            { name: './sub/../tolve.in', errno: ERRNO.SUCCESS, contents: '6 1 1 1 1 1 1' },
            { name: 'relative', errno: ERRNO.SUCCESS, contents: '6 1 1 1 1 1 1' },
            { name: 'sub/up-one', errno: ERRNO.SUCCESS, contents: '6 1 1 1 1 1 1' },
            { name: 'absolute-inside', errno: ERRNO.SUCCESS, contents: '6 1 1 1 1 1 1' },
            { name: '../outside', errno: ERRNO.ENOTCAPABLE },
            { name: 'sub/../../outside', errno: ERRNO.ENOTCAPABLE },
            { name: path.join(top, 'outside'), errno: ERRNO.ENOTCAPABLE },
            { name: 'climbs-out', errno: ERRNO.ENOTCAPABLE },
            { name: 'absolute-outside', errno: ERRNO.ENOTCAPABLE },
            { name: 'loop-a', errno: ERRNO.ELOOP },
            { name: 'missing', errno: ERRNO.ENOENT },
            { name: 'gone/tolve.in', errno: ERRNO.ENOENT },
            { name: 'tolve.in/below', errno: ERRNO.ENOTDIR },
        ];
        for (const c of cases) {
            const outcome = openInGranted(root, c.name);
            assert.strictEqual(outcome.errno, c.errno, `${c.name}: errno ${outcome.errno}, not ${c.errno}`);
            if (c.contents !== undefined) {
                assert.strictEqual(outcome.contents, c.contents, c.name);
            }
        }
        // Nothing is created through a name that leads out.
        for (const name of ['../made', 'climbs-out', 'absolute-outside']) {
            assert.strictEqual(openInGranted(root, name, { create: true }).errno, ERRNO.ENOTCAPABLE, name);
        }
        assert.strictEqual(fs.readFileSync(path.join(top, 'outside'), 'utf8'), 'secret');
        assert.ok(!fs.existsSync(path.join(top, 'made')));
    } finally {
        fs.rmSync(top, { recursive: true, force: true });
    }
});
