"""The network the product runs, its model document, and the error measures."""

import json

import numpy as np
import torch

import atomic_write

HIDDEN = 40
PRE_EMPHASIS = 0.85

MODEL_DATA = {
    "model": "SimpleRNN",
    "input_size": 1,
    "skip": 1,
    "output_size": 1,
    "unit_type": "LSTM",
    "num_layers": 1,
    "hidden_size": HIDDEN,
    "bias_fl": True,
}


class SimpleRNN(torch.nn.Module):
    """One LSTM layer, a linear output and the input added back (residual)."""

    def __init__(self):
        super().__init__()
        self.rec = torch.nn.LSTM(1, HIDDEN, batch_first=True)
        self.lin = torch.nn.Linear(HIDDEN, 1)
        # Start as a pass-through so early training only has to learn the colour.
        torch.nn.init.zeros_(self.lin.weight)
        torch.nn.init.zeros_(self.lin.bias)

    def forward(self, x, state=None):
        h, state = self.rec(x, state)
        return self.lin(h) + x, state


def save_document(net, path, sample_rate=None, name=None):
    """Writes the model document; the rate the model was trained at and a name are recorded when
    given (the plug-in reads neither). A failure never leaves half a document."""
    model_data = dict(MODEL_DATA)
    if sample_rate is not None:
        model_data["sample_rate"] = sample_rate
    if name is not None:
        model_data["name"] = name
    state = {k: v.detach().cpu().float().tolist() for k, v in net.state_dict().items()}
    document = {"model_data": model_data, "state_dict": state}
    with atomic_write.replacing(path) as temporary:
        with open(temporary, "w") as f:
            json.dump(document, f)


def load_document(path):
    with open(path) as f:
        document = json.load(f)
    data = document["model_data"]
    assert data["input_size"] == 1 and data["hidden_size"] == HIDDEN
    net = SimpleRNN()
    net.load_state_dict({k: torch.tensor(v, dtype=torch.float32)
                         for k, v in document["state_dict"].items()})
    return net


def pre_emphasise(y):
    return y[..., 1:] - PRE_EMPHASIS * y[..., :-1]


def esr(target, output):
    """Error-to-signal ratio over everything given (float64)."""
    target = np.asarray(target, dtype=np.float64)
    output = np.asarray(output, dtype=np.float64)
    return float(np.sum((target - output) ** 2) / np.sum(target ** 2))


def esr_loss(target, output):
    """Training loss: pre-emphasised ESR plus plain ESR, over a batch of chunks."""
    e = pre_emphasise(target) - pre_emphasise(output)
    pe = e.pow(2).sum() / (pre_emphasise(target).pow(2).sum() + 1e-10)
    plain = (target - output).pow(2).sum() / (target.pow(2).sum() + 1e-10)
    return pe + plain


@torch.no_grad()
def run(net, x):
    """Runs the network from zero state over each clip of x (clips x samples)."""
    y, _ = net(torch.as_tensor(x, dtype=torch.float32).unsqueeze(-1))
    return y.squeeze(-1).numpy()


def esr_both(target, output):
    """The two error-to-signal ratios the models are judged by: with pre-emphasis, which weighs
    the error as it is heard, and plain."""
    pre = esr(pre_emphasise(np.asarray(target)), pre_emphasise(np.asarray(output, dtype=np.float64)))
    return {"esr_pre_emphasis": pre, "esr_plain": esr(target, output)}


def evaluate(net, x, target):
    return esr_both(target, run(net, x))


def train_step(net, opt, x, target, state=None):
    """One update of truncated back-propagation through time over a chunk (batch x samples x 1),
    starting from the state the previous chunk left. Returns the loss and the state to carry on
    with, cut from the graph."""
    out, state = net(x, state)
    state = tuple(t.detach() for t in state)
    loss = esr_loss(target.transpose(1, 2), out.transpose(1, 2))
    opt.zero_grad()
    loss.backward()
    torch.nn.utils.clip_grad_norm_(net.parameters(), 1.0)
    opt.step()
    return loss.item(), state


PASS_THROUGH_SLOPE = 0.15  # small enough that tanh(tanh(w x)) stays close to w x
SATURATED_GATE = 12.0  # sigmoid(12) = 1 - 6e-6


def _free_unit(net, x, taken=()):
    """Picks the unit that contributes least to the output over x, folds its mean into the
    biases of what reads it, and clears every weight in and out of it. Returns its index.

    A unit is cheap to give up when its output barely moves, wherever it is heard."""
    n = HIDDEN
    rec = net.rec
    h, _ = rec(torch.as_tensor(x, dtype=torch.float32).unsqueeze(-1))
    h = h.reshape(-1, n)
    fan_out = net.lin.weight[0].abs() + rec.weight_hh_l0.abs().sum(dim=0)
    cost = h.std(dim=0) * fan_out
    for t in taken:
        cost[t] = float("inf")
    j = int(torch.argmin(cost))
    mean = h[:, j].mean()
    net.lin.bias += net.lin.weight[0, j] * mean
    net.lin.weight[0, j] = 0.0
    rec.bias_hh_l0 += rec.weight_hh_l0[:, j] * mean
    rec.weight_hh_l0[:, j] = 0.0
    for r in (j, n + j, 2 * n + j, 3 * n + j):
        rec.weight_ih_l0[r] = 0.0
        rec.weight_hh_l0[r] = 0.0
        rec.bias_ih_l0[r] = 0.0
        rec.bias_hh_l0[r] = 0.0
    return j


def _make_copy_unit(net, j, slope, source=None):
    """Rebuilds unit j as a copy: input and output gates open, forget gate shut, cell
    candidate tanh(slope * input), so h_j ~ slope * input. The input is the model's input,
    or the previous output of unit `source`, which makes unit j a one-sample delay."""
    n = HIDDEN
    rec = net.rec
    rec.bias_ih_l0[j] = SATURATED_GATE  # input gate open
    rec.bias_ih_l0[n + j] = -SATURATED_GATE  # forget gate shut
    rec.bias_ih_l0[3 * n + j] = SATURATED_GATE  # output gate open
    if source is None:
        rec.weight_ih_l0[2 * n + j] = slope
    else:
        rec.weight_hh_l0[2 * n + j, source] = slope


@torch.no_grad()
def fold_output_gain(net, gain, x, input_scale=1.0):
    """Turns a model of the machine without its output stage into a starting point
    for the machine with it: gain * (lin(h) + x) = (gain * lin(h) + (gain - 1) x) + x.

    The dense weights are scaled by the gain, and the unit that contributes least to
    the output over x is rebuilt as a pass-through (input and output gates open,
    forget gate shut, cell candidate tanh(w x)) that supplies (gain - 1) x. Scaling
    the dense layer alone leaves the (gain - 1) x term to be learnt from scratch.

    With an input_scale s the result also reads its input s times as large: the input
    weights are divided by s, and the pass-through supplies (gain - s) x, since
    gain * (lin(h) + x) = (gain * lin(h) + (gain - s) x) + s x. vexo-train learns a
    captured machine at the level it was played and moves it to the plug-in's drive so.
    """
    j = _free_unit(net, x)
    _make_copy_unit(net, j, PASS_THROUGH_SLOPE)
    net.lin.weight.mul_(gain)
    net.lin.bias.mul_(gain)
    net.lin.weight[0, j] = (gain - input_scale) / PASS_THROUGH_SLOPE
    net.rec.weight_ih_l0.div_(input_scale)
    return j


DELAY_SLOPE = 0.05  # the copies below pass through two or four tanh: keep them near linear


@torch.no_grad()
def fold_inversion_and_latency(net, latency, x):
    """Turns a model m of the machine with a non-inverting output and no converter latency
    into a starting point for the machine that inverts and is `latency` (0 or 1) samples
    late. The target is -m[n - L] = -lin(h[n - L]) - x[n - L], and the model adds x[n] back,
    so its dense layer must give -lin(h[n - L]) - x[n - L] - x[n].

    A free unit copies the input (h_p ~ s x[n]). With one sample of latency every other unit
    reads that copy's previous output instead of the input, which runs the whole network one
    sample late, and a second free unit supplies x[n - 1]."""
    assert latency in (0, 1)
    n = HIDDEN
    rec = net.rec
    p = _free_unit(net, x)
    units = [p]
    if latency == 1:
        d = _free_unit(net, x, taken=units)
        units.append(d)
        for k in range(n):
            if k in units:
                continue
            for r in (k, n + k, 2 * n + k, 3 * n + k):
                rec.weight_hh_l0[r, p] = rec.weight_ih_l0[r, 0] / DELAY_SLOPE
                rec.weight_ih_l0[r, 0] = 0.0
        _make_copy_unit(net, d, 1.0, source=p)
    _make_copy_unit(net, p, DELAY_SLOPE)
    net.lin.weight.neg_()
    net.lin.bias.neg_()
    if latency == 0:
        net.lin.weight[0, p] = -2.0 / DELAY_SLOPE
    else:
        net.lin.weight[0, p] = -1.0 / DELAY_SLOPE
        net.lin.weight[0, d] = -1.0 / DELAY_SLOPE
    return units


RIDGE = 1e-9  # relative to the mean power of the units' outputs


@torch.no_grad()
def refit_dense(net, x, target):
    """Refits the dense layer by least squares (in float64) over clips x against the machine's
    output, for the LSTM as it stands. The dense layer is linear in its weights, so this is its
    best fit outright: after a fold it recovers most of what the rebuilt units cost.

    A plain fit plays nearly parallel units off against each other with weights near 1000,
    which magnifies float32 rounding in the plug-in's step fifty-fold; a slight ridge keeps the
    weights near the size the copy units need (about 50) for a small share of the gain."""
    h, _ = net.rec(torch.as_tensor(x, dtype=torch.float32).unsqueeze(-1))
    h = h.reshape(-1, HIDDEN).double().numpy()
    # The residual adds the input back, so the dense layer has to give what is left.
    wanted = (np.asarray(target, dtype=np.float64) - np.asarray(x, dtype=np.float64)).reshape(-1)
    a = np.hstack([h, np.ones((h.shape[0], 1))])
    normal = a.T @ a
    ridge = RIDGE * np.trace(normal) / normal.shape[0] * np.eye(HIDDEN + 1)
    ridge[HIDDEN, HIDDEN] = 0.0  # the bias is not held back
    solution = np.linalg.solve(normal + ridge, a.T @ wanted)
    net.lin.weight[0] = torch.as_tensor(solution[:HIDDEN], dtype=torch.float32)
    net.lin.bias[0] = float(solution[HIDDEN])
