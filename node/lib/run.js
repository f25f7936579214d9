'use strict';
// Runs a WASI module as this process's program: the current directory
// granted, the process's own environment, arguments and standard handles,
// its exit status as the process's. The module runs on a worker thread;
// this thread takes the user breaks (SIGINT, SIGTERM, SIGHUP), which the
// worker hands to the module at its next call into the host, and wakes a
// call that waits on a FIFO for them.
const fs = require('node:fs');
const path = require('node:path');
const v8 = require('node:v8');
const { Worker } = require('node:worker_threads');
const { Slot, SLOT_COUNT, BREAK_PENDING } = require('./shared_state.js');

const BREAK_SIGNALS = ['SIGINT', 'SIGTERM', 'SIGHUP'];
// V8 knows the flag from version 9 on (Node 16); an older one would print
// a warning for it, so it goes without.
const BASELINE_ONLY_FLAG = Number(process.versions.v8.split('.')[0]) >= 9 ? '--liftoff-only' : null;

// The environment the process was started with, every entry in its order.
// Node's process.env leaves out the names that are integers, such as "87",
// so it is read where the system keeps it: /proc/self/environ on Linux;
// elsewhere from env(1) when process.env hides a name (a child process,
// loaded only then), or process.env.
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
            return splitEntries(require('node:child_process').execFileSync('env', ['-0'], { stdio: ['ignore', 'pipe', 'ignore'] }));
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

// Wakes a call of the module that waits on a FIFO, so that the break that
// has come is taken: a reader that waits for a writer gets one, which goes
// at once; a reader that waits for data gets a byte, which the module never
// sees, since the break is taken before the read's result goes to it. Made
// again until the module has ended: a wake that came just before the wait
// began is gone by then.
function wakeWaits(state, fifos) {
    if (Atomics.load(state, Slot.blocked) === 0) {
        return;
    }
    for (const fifo of fifos) {
        try {
            const fd = fs.openSync(fifo, fs.constants.O_WRONLY | fs.constants.O_NONBLOCK);
            try {
                fs.writeSync(fd, Buffer.from(' '));
            } catch {
                // A full FIFO wakes its reader anyway.
            }
            fs.closeSync(fd);
        } catch {
            // No reader: nothing waits on this one.
        }
    }
}

// The start-up's stages, in order, at which a test has the runner send
// itself a break (TOLVE_RUNNER_BREAK_AT=stage, or stage:SIGNAL; SIGINT
// unless named): "start" (the command's first line),
// "loaded" (this file), "worker" (the worker thread made), "thread" (the
// worker's first line), "compiled", "sent" (the module handed to the
// worker) and "instance" (in the worker: the module instantiated, not
// started).
// The worker then waits for the break to arrive before it starts the
// module, so that the run ends the same way every time.
const breakAt = process.env.TOLVE_RUNNER_BREAK_AT;
function breakAtStage(stage) {
    const [breakStage, breakSignal = 'SIGINT'] = (breakAt || '').split(':');
    if (breakStage === stage) {
        process.kill(process.pid, breakSignal);
    }
}
breakAtStage('loaded');

// Runs the module at `modulePath` with `args` (the first its name) and
// ends the process with its exit status. options: moreDirectories, granted
// beside the current one, each under its own absolute name;
// importProviders, { "import module": file } for the import modules beyond
// WASI a module may name (each file exports imports(getInstance));
// heldBreaks and holdBreak, the breaks the command took before this was
// loaded and its listener, which this replaces; baselineOnly, for a module
// whose runs are short (below).
//
// The worker thread starts first, since its start is the longest step;
// while it sets itself up, this thread reads the module and the
// environment; it compiles the module once the worker says it is up, and
// hands everything over.
function runModule(modulePath, args, options = {}) {
    const state = new Int32Array(new SharedArrayBuffer(4 * SLOT_COUNT));
    const worker = new Worker(path.join(__dirname, 'module_worker.js'), {
        workerData: { state: state.buffer, breakAt },
        // The worker's own standard streams stay its own: given to this
        // thread, they would turn the process's handles 1 and 2 into
        // streams that never wait (O_NONBLOCK), which the module's writes
        // then would. The module writes to the handles themselves.
        stdout: true,
        stderr: true,
        // A small young generation: the garbage of the module's calls (a
        // few objects a read) stays within it, so that the process's
        // memory does not grow with what the module reads.
        resourceLimits: { maxYoungGenerationSizeMb: 1 },
    });
    breakAtStage('worker');
    const fifos = new Set();
    let waking = null;
    const takeBreak = () => {
        Atomics.store(state, Slot.break, BREAK_PENDING);
        Atomics.notify(state, Slot.break);
        if (waking === null) {
            waking = setInterval(() => wakeWaits(state, fifos), 20);
            wakeWaits(state, fifos);
        }
    };
    for (const signal of BREAK_SIGNALS) {
        process.on(signal, takeBreak);
        if (options.holdBreak) {
            process.removeListener(signal, options.holdBreak);
        }
    }
    if (options.heldBreaks && options.heldBreaks.length > 0) {
        takeBreak();
    }
    if (process.platform !== 'win32') {
        // A write beyond the file size limit fails (EFBIG) instead of
        // killing the process.
        process.on('SIGXFSZ', () => {});
    }
    let bytes;
    try {
        bytes = fs.readFileSync(modulePath);
    } catch (error) {
        fs.writeSync(2, `${path.basename(modulePath)}: ${error.message}\n`);
        process.exit(126);
    }
    const env = processEnvironment();
    worker.once('message', () => {
        // The worker is up: now, and not before, the module's code is made
        // by the baseline compiler alone. The optimizing compiler would
        // take over the bisection's hot functions on background threads,
        // which the process's exit then waits for (some 25 ms), for a run
        // that is over in a few; and a flag changed before the worker
        // starts costs the worker its start-up snapshot (some 20 ms).
        if (options.baselineOnly && BASELINE_ONLY_FLAG !== null) {
            v8.setFlagsFromString(BASELINE_ONLY_FLAG);
        }
        let module;
        try {
            module = new WebAssembly.Module(bytes);
        } catch (error) {
            fs.writeSync(2, `${path.basename(modulePath)}: ${error.message}\n`);
            process.exit(126);
        }
        breakAtStage('compiled');
        worker.postMessage({
            module,
            args,
            env,
            root: process.cwd(),
            moreDirectories: options.moreDirectories || [],
            importProviders: options.importProviders || {},
        });
        breakAtStage('sent');
        worker.on('message', (message) => {
            if (message.op === 'exit') {
                process.exit(message.status);
            } else if (message.op === 'fifo') {
                fifos.add(message.path);
            }
        });
    });
    worker.on('error', (error) => {
        fs.writeSync(2, `${path.basename(modulePath)}: ${error.stack || error}\n`);
        process.exit(70);
    });
}

module.exports = { runModule, processEnvironment };
