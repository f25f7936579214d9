// A batch: the runs of one Run, handed to the pool's workers as they come
// free, every worker busy from the start.

const $ = (id) => document.getElementById(id);

// The runs still to start, taken from the front in constant time.
class RunQueue {
    constructor(runs) {
        this.runs = runs;
        this.next = 0;
    }

    get length() {
        return this.runs.length - this.next;
    }

    shift() {
        return this.runs[this.next++];
    }

    // Only for the runs of a worker that failed: rare, and few.
    unshift(...runs) {
        this.runs.splice(this.next, 0, ...runs);
    }

    * [Symbol.iterator]() {
        for (let at = this.next; at < this.runs.length; ++at) {
            yield this.runs[at];
        }
    }
}

const batch = { runs: [], queue: new RunQueue([]), active: 0, id: 0, stopped: false, tally: new Tally(0) };

function onWorkerMessage(worker, message) {
    if (message.type === 'ready') {
        worker.ready = true;
        return;
    }
    const run = worker.runs.find((held) => held.id === message.id);
    if (!run) {
        return;
    }
    if (message.type === 'change') {
        applyChange(run.directory, message.change);
    } else if (message.type === 'exit') {
        finishRun(worker, run, message.result);
    } else if (message.type === 'skipped') {
        // Held by the worker when Stop came: never started.
        worker.runs.splice(worker.runs.indexOf(run), 1);
        batch.active -= 1;
        run.state = 'not run';
        showRunSoon(run);
        endOfBatchSoon();
    }
}

function applyChange(directory, change) {
    if (change.op === 'truncate') {
        directory.set(change.name, new Uint8Array(0));
    } else if (change.op === 'write') {
        const old = directory.get(change.name) || new Uint8Array(0);
        const grown = new Uint8Array(Math.max(old.length, change.offset + change.bytes.length));
        grown.set(old);
        grown.set(change.bytes, change.offset);
        directory.set(change.name, grown);
    }
}

// Starts as many runs as the pool allows: every worker gets a run at once
// (one that has not started yet too: a worker takes its messages in
// order), the pool grows to its size while runs are waiting, and then
// each worker is given the run after its own, which it starts the moment
// its run ends, without waiting for the page.
function dispatch() {
    if (runOnPageFirst()) {
        return;
    }
    while (batch.queue.length > 0) {
        let worker = null;
        for (const candidate of pool.workers) {
            if (candidate.hasModule && candidate.runs.length < RunsAhead
                && (worker === null || candidate.runs.length < worker.runs.length)) {
                worker = candidate;
            }
        }
        if (worker === null || worker.runs.length > 0) {
            if (pool.workers.length < Math.min(pool.size, batch.queue.length + batch.active)) {
                const started = startWorker();
                if (started.hasModule) {
                    worker = started;
                }
            }
        }
        if (worker === null) {
            return;
        }
        const run = batch.queue.shift();
        worker.runs.push(run);
        if (worker.runs.length === 1) {
            startedRun(run);
        }
        batch.active += 1;
        worker.thread.postMessage({ type: 'run', id: run.id, entries: run.entries });
    }
}

// A worker takes tens of milliseconds to start, most of them waiting for
// the page's own thread, which is laying the page out meanwhile. Until one
// is ready, a batch of one small run from the text box (or of none) runs
// on the page's own thread, at once: a few milliseconds, too short to need
// a Stop. Files, larger text and batches always go to the workers.
const PageRunLimit = 4096;

function runOnPageFirst() {
    if (batch.queue.length !== 1 || batch.runs.length !== 1 || pool.workers.some((worker) => worker.ready)) {
        return false;
    }
    const run = batch.queue.runs[batch.queue.next];
    const entries = Object.values(run.entries);
    if (!entries.every((content) => content instanceof Uint8Array)
        || entries.reduce((sum, content) => sum + content.length, 0) > PageRunLimit) {
        return false;
    }
    batch.queue.shift();
    batch.active += 1;
    startedRun(run);
    const onPage = { runs: [run] };
    const result = runProgram(pool.module, run.entries, (change) => applyChange(run.directory, change), null);
    finishRun(onPage, run, result);
    return true;
}

function startedRun(run) {
    run.state = 'running';
    run.started = performance.now();
    showRunSoon(run);
}

// Runs a failed worker held and never started go back to the queue's head.
function requeue(runs) {
    batch.active -= runs.length;
    batch.queue.unshift(...runs);
}

function finishRun(worker, run, result) {
    worker.runs.splice(worker.runs.indexOf(run), 1);
    if (worker.runs.length > 0 && worker.runs[0].state === 'waiting' && !batch.stopped) {
        startedRun(worker.runs[0]);
    }
    batch.active -= 1;
    run.state = 'done';
    run.result = result;
    run.out = run.directory.get('tolve.out');
    result.stopped = run.stopping === true && result.status === 255;
    batch.tally.add(result);
    showRunSoon(run);
    dispatch();
    endOfBatchSoon();
}

function endOfBatchSoon() {
    if (batch.active === 0 && batch.queue.length === 0 && !batch.over) {
        batch.over = true;
        batchDone();
    }
}

// Stop: every running program ends as a user break, and runs not yet
// started are not started. Through the shared flag the program ends
// itself, as it does on a break elsewhere, and its worker starts none of
// the runs it holds. Without it, or when the program does not end soon
// after, the worker is ended where it stands: the directory keeps what
// the program had written by then (the page saw every change as it was
// made), the status is 255 and there is no message, as after a break at
// that moment.
const BreakGrace = 500;

function stopAll() {
    if ($('stop').disabled) {
        return;
    }
    batch.stopped = true;
    for (const run of batch.queue) {
        run.state = 'not run';
        showRunSoon(run);
    }
    batch.queue = new RunQueue([]);
    keepFocusFrom($('stop'));
    $('stop').disabled = true;
    for (const worker of [...pool.workers]) {
        const run = worker.runs[0];
        if (!run || run.stopping) {
            continue;
        }
        // The worker may have started the run it held already.
        for (const held of worker.runs) {
            held.stopping = true;
        }
        if (worker.breakFlag) {
            Atomics.store(worker.breakFlag, 0, 1);
            setTimeout(() => {
                if (worker.runs.length > 0 && pool.workers.includes(worker)) {
                    endWorker(worker);
                }
            }, BreakGrace);
        } else {
            endWorker(worker);
        }
    }
    endOfBatchSoon();
}

function endWorker(worker) {
    retireWorker(worker);
    const [run, ...held] = worker.runs;
    for (const never of held) {
        never.state = 'not run';
        showRunSoon(never);
    }
    batch.active -= held.length;
    worker.runs = [run];
    const empty = new Uint8Array(0);
    finishRun(worker, run, {
        status: 255, crash: null, stdout: empty, stderr: empty, ring: null,
        milliseconds: performance.now() - run.started,
    });
}

function batchDone() {
    showPendingRuns();
    keepFocusFrom($('stop'));
    $('stop').disabled = true;
    $('run').disabled = false;
    const stopped = batch.stopped ? ' Stopped by the user.' : '';
    const single = batch.runs.length === 1 && batch.runs[0].state === 'done';
    if (single) {
        showSingle(batch.runs[0], stopped);
    } else {
        say(`Finished ${batch.tally.text()}.${stopped}`);
        // The batch's top comes into sight: its summary, what to save, the
        // first rows.
        $('results').scrollIntoView({ block: 'start' });
        $('summary').focus({ preventScroll: true });
    }
    performance.mark('tolve-batch-done');
}

// sources: [{ label, parts, content }]: the run's name in the table, its
// folder in the zip as parts of a path, and its tolve.in (a File, bytes,
// or null for none).
function startBatch(sources) {
    if (!pool.module) {
        say('The program is still loading.');
        return;
    }
    const existingOut = $('existing-out').checked ? encodedText($('existing-out-text').value) : null;
    const labels = new UniqueNames({ safe: false });
    const paths = new UniqueNames({ safe: true, reserved: [ResultsFile] });
    batch.id += 1;
    batch.stopped = false;
    batch.runs = sources.map((source, index) => {
        const entries = {};
        if (source.content !== null) {
            entries['tolve.in'] = source.content;
        }
        if (existingOut) {
            entries['tolve.out'] = existingOut.slice();
        }
        const directory = new Map();
        if (existingOut) {
            directory.set('tolve.out', existingOut.slice());
        }
        return {
            id: `${batch.id}.${index}`, label: labels.take([source.label]), path: paths.take(source.parts),
            entries, directory, state: 'waiting', result: null, out: undefined, row: null, started: 0,
        };
    });
    batch.queue = new RunQueue([...batch.runs]);
    batch.active = 0;
    batch.over = false;
    // Every worker is idle: the flags of the last Stop are cleared.
    for (const worker of pool.workers) {
        if (worker.breakFlag) {
            Atomics.store(worker.breakFlag, 0, 0);
        }
    }
    batch.tally = new Tally(batch.runs.length);
    buildTable();
    $('stop').disabled = false;
    keepFocusFrom($('run'));
    $('run').disabled = true;
    say(batch.runs.length === 1 ? 'Running.' : `Running ${batch.runs.length} files.`);
    dispatch();
}
