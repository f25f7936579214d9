// Running the program: one fresh instance of the module for each run, over
// a fresh directory in memory, in a worker of the page.

// The chunks of a stream, as one array of bytes.
function joined(chunks) {
    const all = new Uint8Array(chunks.reduce((sum, chunk) => sum + chunk.length, 0));
    let at = 0;
    for (const chunk of chunks) {
        all.set(chunk, at);
        at += chunk.length;
    }
    return all;
}

// One run of the program: a fresh instance over a fresh directory. Every
// change to the directory is reported as it happens, so that whoever
// watches knows what a break at that moment would leave.
//
// With `breakFlag` (an Int32Array over shared memory) a user break is
// delivered the way a signal is on other hosts: at the program's next
// call into the host, the module's tolve_user_break runs from inside
// that call, and the program's own termination sequence closes the
// files and ends with 255. It answers 1 when the program is ending
// already (the break changes nothing), and 0 when the program has not
// yet taken over its breaks: then the run ends here, with 255.
function runProgram(module, entries, onChange, breakFlag) {
    const directory = new RunDirectory(entries, onChange);
    let memory = null;
    let instance = null;
    const { services, stdout, stderr } = wasiServices(directory, () => memory);
    // A break is taken once a run; the flag stays set until the page
    // clears it for its next batch, so that the runs this worker holds
    // after a Stop are not started (see workerMain).
    let broken = false;
    const takeBreak = () => {
        broken = true;
        const deliver = instance.exports.tolve_user_break;
        if (typeof deliver !== 'function' || deliver() !== 1) {
            throw new ProcessExit(255);
        }
    };
    const imports = {};
    for (const wanted of WebAssembly.Module.imports(module)) {
        if (wanted.kind !== 'function') {
            continue;
        }
        const service = wanted.module === 'wasi_snapshot_preview1' && services[wanted.name]
            ? services[wanted.name]
            : () => ERRNO.ENOSYS;
        imports[wanted.module] ??= {};
        // No service takes more than nine arguments.
        imports[wanted.module][wanted.name] = breakFlag
            ? (a, b, c, d, e, f, g, h, i) => {
                if (!broken && Atomics.load(breakFlag, 0) !== 0) {
                    takeBreak();
                }
                return service(a, b, c, d, e, f, g, h, i);
            }
            : service;
    }
    const started = performance.now();
    let status = 0;
    let crash = null;
    try {
        instance = new WebAssembly.Instance(module, imports);
        memory = instance.exports.memory;
        instance.exports._start();
    } catch (error) {
        if (error instanceof ProcessExit) {
            status = error.status;
        } else {
            crash = String(error && error.message ? error.message : error);
        }
    }
    const milliseconds = performance.now() - started;
    return {
        status, crash, milliseconds, stdout: joined(stdout), stderr: joined(stderr),
        ring: status === 0 && crash === null ? ringRead(instance) : null,
    };
}

// The ring as the program read it and the central radius it found, as
// doubles, from the module's own state once it has ended normally: null
// where the module does not tell them.
function ringRead(instance) {
    const exports = instance ? instance.exports : {};
    if (typeof exports.tolve_ring_size !== 'function' || typeof exports.tolve_ring_radius !== 'function'
        || typeof exports.tolve_central_radius !== 'function') {
        return null;
    }
    try {
        const size = exports.tolve_ring_size();
        const radii = [];
        for (let index = 1; index <= size; ++index) {
            radii.push(exports.tolve_ring_radius(index));
        }
        return { centralRadius: exports.tolve_central_radius(), radii };
    } catch (error) {
        return null;
    }
}

// The worker: it takes the module once, then one run at a time.
function workerMain() {
    let module = null;
    let breakFlag = null;
    self.onmessage = (event) => {
        const message = event.data;
        if (message.type === 'module') {
            module = message.module instanceof WebAssembly.Module
                ? message.module
                : new WebAssembly.Module(message.bytes);
            breakFlag = message.breakFlag || null;
            self.postMessage({ type: 'ready' });
        } else if (message.type === 'run') {
            if (breakFlag && Atomics.load(breakFlag, 0) !== 0) {
                self.postMessage({ type: 'skipped', id: message.id });
                return;
            }
            const result = runProgram(module, message.entries, (change) => {
                self.postMessage({ type: 'change', id: message.id, change });
            }, breakFlag);
            self.postMessage({ type: 'exit', id: message.id, result });
        }
    };
}

