'use strict';
// Runs a WASI module as this process's program: the current directory
// granted, the process's own environment, arguments and standard handles,
// its exit status as the process's. The module runs on a worker thread;
// this thread takes the user breaks (SIGINT, SIGTERM, SIGHUP), which the
// worker hands to the module at its next call into the host, and reads
// FIFOs for it.
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const childProcess = require('node:child_process');
const { Worker } = require('node:worker_threads');
const { ERRNO } = require('./wasi.js');
const { Slot, SLOT_COUNT, BREAK_PENDING, DATA_SIZE } = require('./shared_state.js');

const BREAK_SIGNALS = ['SIGINT', 'SIGTERM', 'SIGHUP'];

// The environment the process was started with, every entry in its order.
// Node's process.env leaves out the names that are integers, such as "87",
// so it is read where the system keeps it: /proc/self/environ on Linux;
// elsewhere from env(1) when process.env hides a name, or process.env.
function processEnvironment() {
    try {
        const raw = fs.readFileSync('/proc/self/environ');
        return splitEntries(raw);
    } catch {
        // No /proc: another system.
    }
    const names = Object.keys(process.env);
    if (names.some((name) => process.env[name] === undefined) && process.platform !== 'win32') {
        try {
            return splitEntries(childProcess.execFileSync('env', ['-0'], { stdio: ['ignore', 'pipe', 'ignore'] }));
        } catch {
            // No env(1): what process.env shows.
        }
    }
    return names.filter((name) => process.env[name] !== undefined)
        .map((name) => Buffer.from(`${name}=${process.env[name]}`));
}

function splitEntries(raw) {
    const entries = [];
    let start = 0;
    for (let at = raw.indexOf(0); at !== -1; at = raw.indexOf(0, start)) {
        if (at > start) {
            entries.push(Buffer.from(raw.subarray(start, at)));
        }
        start = at + 1;
    }
    if (start < raw.length) {
        entries.push(Buffer.from(raw.subarray(start)));
    }
    return entries;
}

function errnoOf(error) {
    return (error && ERRNO[error.code]) || ERRNO.EIO;
}

// The FIFOs the module reads, each as a stream of this thread's: it waits
// for a writer and for data without holding the worker, so that a break
// still reaches the module.
class PipeStreams {
    constructor(state, data) {
        this.state = state;
        this.data = data;
        this.streams = new Map();
    }

    reply(id, errno, length) {
        Atomics.store(this.state, Slot.errno, errno);
        Atomics.store(this.state, Slot.length, length);
        Atomics.store(this.state, Slot.reply, id);
        Atomics.notify(this.state, Slot.reply);
    }

    open({ id, fd }) {
        try {
            const socket = new net.Socket({ fd, readable: true, writable: false });
            socket.pause();
            const stream = { socket, ended: false, error: null, waiting: null };
            socket.on('end', () => { stream.ended = true; this.serve(stream); });
            socket.on('error', (error) => { stream.error = error; this.serve(stream); });
            socket.on('readable', () => this.serve(stream));
            this.streams.set(fd, stream);
            this.reply(id, 0, 0);
        } catch (error) {
            this.reply(id, errnoOf(error), 0);
        }
    }

    read(message) {
        const stream = this.streams.get(message.fd);
        if (stream === undefined) {
            this.reply(message.id, ERRNO.EBADF, 0);
            return;
        }
        stream.waiting = message;
        this.serve(stream);
    }

    serve(stream) {
        const message = stream.waiting;
        if (message === null) {
            return;
        }
        const chunk = stream.socket.read();
        if (chunk !== null) {
            const length = Math.min(chunk.length, message.length, DATA_SIZE);
            this.data.set(chunk.subarray(0, length));
            if (length < chunk.length) {
                stream.socket.unshift(chunk.subarray(length));
            }
            stream.waiting = null;
            this.reply(message.id, 0, length);
        } else if (stream.error !== null) {
            stream.waiting = null;
            this.reply(message.id, errnoOf(stream.error), 0);
        } else if (stream.ended) {
            stream.waiting = null;
            this.reply(message.id, 0, 0);
        }
    }

    close({ id, fd }) {
        const stream = this.streams.get(fd);
        this.streams.delete(fd);
        if (stream === undefined) {
            this.reply(id, ERRNO.EBADF, 0);
            return;
        }
        stream.socket.destroy();
        this.reply(id, 0, 0);
    }
}

// Runs the module at `modulePath` with `args` (the first its name) and
// ends the process with its exit status. `moreDirectories` are granted
// beside the current one, each under its own absolute name.
function runModule(modulePath, args, moreDirectories = []) {
    const state = new Int32Array(new SharedArrayBuffer(4 * SLOT_COUNT));
    const data = new Uint8Array(new SharedArrayBuffer(DATA_SIZE));
    const takeBreak = () => {
        Atomics.store(state, Slot.break, BREAK_PENDING);
        Atomics.notify(state, Slot.reply);
    };
    for (const signal of BREAK_SIGNALS) {
        process.on(signal, takeBreak);
    }
    if (process.platform !== 'win32') {
        // A write beyond the file size limit fails (EFBIG) instead of
        // killing the process.
        process.on('SIGXFSZ', () => {});
    }
    let module;
    try {
        module = new WebAssembly.Module(fs.readFileSync(modulePath));
    } catch (error) {
        process.stderr.write(`${path.basename(modulePath)}: ${error.message}\n`);
        process.exit(126);
    }
    const worker = new Worker(path.join(__dirname, 'module_worker.js'), {
        workerData: {
            module,
            args,
            env: processEnvironment(),
            root: process.cwd(),
            moreDirectories,
            state: state.buffer,
            data: data.buffer,
        },
        stdin: false,
        stdout: false,
        stderr: false,
    });
    const pipes = new PipeStreams(state, data);
    worker.on('message', (message) => {
        switch (message.op) {
        case 'exit':
            process.exit(message.status);
            break;
        case 'pipe-open':
            pipes.open(message);
            break;
        case 'pipe-read':
            pipes.read(message);
            break;
        case 'pipe-close':
            pipes.close(message);
            break;
        default:
            break;
        }
    });
    worker.on('error', (error) => {
        process.stderr.write(`${path.basename(modulePath)}: ${error.stack || error}\n`);
        process.exit(70);
    });
}

module.exports = { runModule, processEnvironment };
