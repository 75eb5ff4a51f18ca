"""Trains the product's network on a lined-up capture, within a time budget.

The network, its training step, the folds, the document writer and the error measures are
those of the built-in models (tools/train/model.py). The plug-in feeds its model the input at
a sixth of its level (the default drive) and expects the output at about the level of the
input (the auto-gain law): a network started there has to learn a gain of about -7 before it
can learn any colour, and training it so is slow and unstable. So, as the built-in models were
made, the network first learns the machine at the level the signal was played, scaled to the
signal's own level (a pass-through start with a small residual to learn), and the level, the
gain and the plug-in's drive are folded into it afterwards.

The material is random stretches of one long recording instead of clips that start from
silence, so each stretch is run for a while before it is learnt from, to bring the network's
state to where the machine's was.
"""

import copy
import time

import numpy as np
import torch

import convention
import model

BATCH = 16
CHUNK = 2048
CHUNKS_PER_BATCH = 8
WARM_UP = 1024  # samples run before a stretch is scored, so the state is no longer the rest state
WINDOW_SECONDS = 0.5  # stretches of the selection and held-out material, run side by side
LEARNING_RATE = 3e-3
VALIDATE_EVERY = 20  # updates
PATIENCE = 8  # validations without a better checkpoint before the learning rate drops
LEARNING_RATE_DROP = 0.3
DROPS = 2  # after this many drops, the next wait without progress ends the training
BETTER = 0.995  # a checkpoint counts as better when it scores below this share of the best
# Checkpoints are taken from a running average of the weights over about the last 50 updates
# (fewer in the first hundred, so that the untrained start soon stops counting): the weights
# themselves jump from one check to the next (the selection ESR by a factor of ten), their
# average far less, and it scored better on held-out material.
AVERAGE = 0.98
BAR_PRE_EMPHASIS = 0.01  # the quality bar of the built-in models (tools/train/train.py)
BAR_PLAIN = 0.002
FOLD_STRETCHES = 16


def score(result):
    """The worse of the two ESRs, each relative to the built-in models' bar."""
    return max(result["esr_pre_emphasis"] / BAR_PRE_EMPHASIS, result["esr_plain"] / BAR_PLAIN)


def windows(x, target, span, fs):
    """The span (start, stop) cut into stretches of WINDOW_SECONDS, each with WARM_UP samples of
    what came before it: (inputs, targets), one row per stretch."""
    start, stop = span
    width = int(WINDOW_SECONDS * fs)
    starts = range(start, stop - width + 1, width)
    xs = np.stack([x[s - WARM_UP:s + width] for s in starts])
    ts = np.stack([target[s - WARM_UP:s + width] for s in starts])
    return xs, ts


def evaluate(net, xs, ts, keep_output=False):
    y = model.run(net, xs)[:, WARM_UP:]
    result = model.esr_both(ts[:, WARM_UP:], y)
    if keep_output:
        result["output"] = y
    return result


class Stop:
    """Why the training ended."""
    BUDGET = "time budget reached"
    UPDATES = "all updates done"
    PLATEAU = "stopped improving"


def level_gain(u, target, span):
    """The machine's gain from the played signal to the model's target, by least squares."""
    a, b = span
    return float(np.dot(target[a:b], u[a:b]) / np.dot(u[a:b], u[a:b]))


def train(u, target, layout, fs, seed, deadline=None, updates=None, progress=None):
    """Trains from a seeded start on the played signal u against the model's target until the
    deadline (a time.monotonic() value), the given number of updates, or until the selection
    ESR stops improving; then folds the best checkpoint into the plug-in's convention. Returns
    the network, a summary and why it stopped.

    With the same seed and the same number of updates the result is the same to the bit (one
    thread, the same BLAS): everything that steers the run counts updates, not seconds."""
    torch.set_num_threads(1)
    torch.manual_seed(seed)
    rng = np.random.default_rng(seed)
    first, last = layout["training"]
    gain = level_gain(u, target, (first, last))
    u = u.astype(np.float32)
    scaled = (target / gain).astype(np.float32)
    stretch = WARM_UP + CHUNKS_PER_BATCH * CHUNK

    def batch(count, *signals):
        starts = rng.integers(first, last - stretch, count)
        return [np.stack([s[a:a + stretch] for a in starts]) for s in signals]

    net = model.SimpleRNN()
    us, ts = windows(u, scaled, layout["selection"], fs)
    opt = torch.optim.Adam(net.parameters(), lr=LEARNING_RATE)
    best = evaluate(net, us, ts)
    best_state = copy.deepcopy(net.state_dict())
    best_update = 0
    waited = 0
    drops = 0
    update = 0
    started = time.monotonic()
    stop = None

    averaged = copy.deepcopy(net)

    def check():
        """Scores the averaged weights on the selection material; True when they are the best."""
        nonlocal best, best_state, best_update
        current = evaluate(averaged, us, ts)
        better = score(current) < BETTER * score(best)
        if better:
            best, best_update = current, update
            best_state = copy.deepcopy(averaged.state_dict())
        if progress:
            progress(update, current, best, started)
        return better

    if progress:
        progress(update, best, best, started)
    while stop is None:
        ub, tb = (torch.from_numpy(b).unsqueeze(-1) for b in batch(BATCH, u, scaled))
        with torch.no_grad():
            _, state = net(ub[:, :WARM_UP], None)
        for c in range(CHUNKS_PER_BATCH):
            if updates is not None and update >= updates:
                stop = Stop.UPDATES
                break
            if deadline is not None and time.monotonic() >= deadline:
                stop = Stop.BUDGET
                break
            s = slice(WARM_UP + c * CHUNK, WARM_UP + (c + 1) * CHUNK)
            loss, state = model.train_step(net, opt, ub[:, s], tb[:, s], state)
            if not np.isfinite(loss):
                raise FloatingPointError("the training diverged (its loss is not a number)")
            update += 1
            keep = min(AVERAGE, (1.0 + update) / (10.0 + update))
            with torch.no_grad():
                for mean, weight in zip(averaged.parameters(), net.parameters()):
                    mean.mul_(keep).add_(weight, alpha=1.0 - keep)
            if update % VALIDATE_EVERY:
                continue
            if check():
                waited = 0
            else:
                waited += 1
            if waited >= PATIENCE:
                if drops == DROPS:
                    stop = Stop.PLATEAU
                    break
                # Go on from the best checkpoint with smaller steps.
                drops += 1
                waited = 0
                net.load_state_dict(best_state)
                averaged.load_state_dict(best_state)
                for g in opt.param_groups:
                    g["lr"] *= LEARNING_RATE_DROP
    if update % VALIDATE_EVERY:
        check()  # the updates since the last check count too
    seconds = time.monotonic() - started
    net.load_state_dict(best_state)
    net = into_plug_in(net, gain, u, target.astype(np.float32), layout, fs, batch)
    summary = {"updates": update, "best_update": best_update, "seconds": seconds, "level_gain": gain}
    return net, summary, stop


def into_plug_in(net, gain, u, target, layout, fs, batch):
    """Folds the machine's gain and the plug-in's drive into a network of the played signal,
    then tries a least-squares refit of its dense layer (what the built-in models' last stage
    did) and keeps whichever scores better on the selection material."""
    x = (convention.INPUT_SCALE * u).astype(np.float32)
    ub, xb, tb = batch(FOLD_STRETCHES, u, x, target)
    model.fold_output_gain(net, gain, ub, input_scale=convention.INPUT_SCALE)
    xs, ts = windows(x, target, layout["selection"], fs)
    refitted = copy.deepcopy(net)
    model.refit_dense(refitted, xb, tb)
    folded_result = evaluate(net, xs, ts)
    refitted_result = evaluate(refitted, xs, ts)
    return refitted if score(refitted_result) < score(folded_result) else net
