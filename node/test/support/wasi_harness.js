'use strict';
// The runner's WASI called directly, as a module would call it, over a
// memory of its own: each helper lays its arguments into the memory, makes
// the call and reads back what the call wrote.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { Wasi, ERRNO } = require('../../lib/wasi.js');

const RIGHTS_FD_READ = 1n << 1n;
const RIGHTS_FD_WRITE = 1n << 6n;
const OFLAGS = { CREAT: 1, DIRECTORY: 2, EXCL: 4, TRUNC: 8 };
const FDFLAGS_APPEND = 1;
const LOOKUP_SYMLINK_FOLLOW = 1;
const WHENCE = { SET: 0, CUR: 1, END: 2 };

// Where the helpers put things: the result words, the vector of buffers,
// the name, and the data.
const RESULT = 16;
const VECTOR = 64;
const NAME = 1024;
const DATA = 8192;

class WasiHarness {
    constructor(root, options = {}) {
        this.memory = new WebAssembly.Memory({ initial: 2 });
        this.wasi = new Wasi({ args: ['test'], env: [], root, ...options });
        this.wasi.setMemory(this.memory);
        this.call = this.wasi.wasiImport;
    }

    view() {
        return new DataView(this.memory.buffer);
    }

    // Opens `name` from the granted directory: { errno, fd }.
    open(name, { read = true, write = false, create = false, truncate = false, append = false,
        follow = true, directory = false } = {}) {
        const encoded = Buffer.from(name);
        new Uint8Array(this.memory.buffer).set(encoded, NAME);
        const rights = (read ? RIGHTS_FD_READ : 0n) | (write ? RIGHTS_FD_WRITE : 0n);
        const oflags = (create ? OFLAGS.CREAT : 0) | (truncate ? OFLAGS.TRUNC : 0)
            | (directory ? OFLAGS.DIRECTORY : 0);
        const errno = this.call.path_open(3, follow ? LOOKUP_SYMLINK_FOLLOW : 0, NAME, encoded.length, oflags,
            rights, 0n, append ? FDFLAGS_APPEND : 0, RESULT);
        return { errno, fd: errno === ERRNO.SUCCESS ? this.view().getUint32(RESULT, true) : -1 };
    }

    // Reads into buffers of the given lengths, one after the other:
    // { errno, bytes } (bytes: what the buffers got, in order).
    read(fd, lengths) {
        const view = this.view();
        let at = DATA;
        lengths.forEach((length, index) => {
            view.setUint32(VECTOR + 8 * index, at, true);
            view.setUint32(VECTOR + 8 * index + 4, length, true);
            at += length;
        });
        const errno = this.call.fd_read(fd, VECTOR, lengths.length, RESULT);
        const count = errno === ERRNO.SUCCESS ? this.view().getUint32(RESULT, true) : 0;
        return { errno, bytes: Buffer.from(this.memory.buffer, DATA, count).toString('latin1') };
    }

    // Writes `data` from one buffer: { errno, count }.
    write(fd, data) {
        const encoded = Buffer.from(data, 'latin1');
        new Uint8Array(this.memory.buffer).set(encoded, DATA);
        const view = this.view();
        view.setUint32(VECTOR, DATA, true);
        view.setUint32(VECTOR + 4, encoded.length, true);
        const errno = this.call.fd_write(fd, VECTOR, 1, RESULT);
        return { errno, count: errno === ERRNO.SUCCESS ? this.view().getUint32(RESULT, true) : 0 };
    }

    // { errno, position }
    seek(fd, offset, whence = WHENCE.SET) {
        const errno = this.call.fd_seek(fd, BigInt(offset), whence, RESULT);
        return { errno, position: errno === ERRNO.SUCCESS ? this.view().getBigUint64(RESULT, true) : -1n };
    }

    close(fd) {
        return this.call.fd_close(fd);
    }
}

// A fresh directory for one test, removed by the function it returns.
function scratchDirectory(t) {
    const directory = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), 'tolve-wasi-')));
    t.after(() => fs.rmSync(directory, { recursive: true, force: true }));
    return directory;
}

module.exports = { WasiHarness, scratchDirectory, WHENCE };
