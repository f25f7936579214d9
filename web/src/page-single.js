// One run at a glance: after a batch of one, its answer stands large above
// the table (the central radius, or the message of the error and what it
// means), the status line says it, and the focus goes to it.

function showSingle(run, stopped) {
    const result = run.result;
    const big = $('single-result');
    const detail = $('single-detail');
    const copy = $('copy');
    $('single-drawing').replaceChildren();
    copy.hidden = true;
    big.classList.toggle('failed', Boolean(result.crash) || result.status !== 0);
    const outWords = run.out === undefined ? 'no file' : run.out.length === 0 ? 'empty' : lineText(run.out);
    if (result.crash) {
        big.textContent = 'The program crashed';
        detail.textContent = result.crash;
        say(`The program crashed: ${result.crash}.`);
    } else if (result.status === 0) {
        big.textContent = outWords;
        detail.textContent = 'tolve.out, without its line end; exit status 0.';
        copy.hidden = run.out === undefined || run.out.length === 0;
        copy.dataset.text = outWords;
        if (result.ring && ringDrawing) {
            $('single-drawing').append(ringDrawing.ringSvg(document, result.ring));
        }
        say(`tolve.out: ${outWords} — exit status 0${stopped ? '.' : ''}${stopped}`);
    } else {
        const number = messageErrorNumber(result.stdout) ?? result.status;
        const meaning = errorMeaning(number);
        const message = result.stdout.length > 0 ? lineText(result.stdout) : '';
        big.textContent = message || (result.status === 255 ? 'Stopped' : `Exit status ${result.status}`);
        detail.textContent = `${meaning ? `${meaning[0].toUpperCase()}${meaning.slice(1)}. ` : ''}`
            + `Exit status ${result.status}; tolve.out: ${outWords}.`;
        const named = meaning ? ` (${meaning.slice(0, meaning.indexOf(':'))})` : '';
        say(`tolve.out: ${outWords} — exit status ${result.status}${named}${message ? `: ${message}` : '.'}${stopped}`);
    }
    $('single').hidden = false;
    big.focus();
}

async function copyResult() {
    const text = $('copy').dataset.text || '';
    try {
        await navigator.clipboard.writeText(text);
    } catch (error) {
        // Where the clipboard may not be written to directly, the text is
        // copied as a selection.
        const field = document.createElement('textarea');
        field.value = text;
        field.setAttribute('aria-hidden', 'true');
        document.body.append(field);
        field.select();
        document.execCommand('copy');
        field.remove();
        $('copy').focus();
    }
    say(`Copied ${text}.`);
}
