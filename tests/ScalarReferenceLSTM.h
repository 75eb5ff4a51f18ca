/*
 * Computes a recurrent layer and its dense output one sample at a time in plain loops. The
 * constructor copies the JSON weights into flat row-major arrays and clears the state. Each step()
 * then reads and updates h and c, so its result depends on every sample since the last reset().
 */
#pragma once

#include <cmath>
#include <vector>

#include <nlohmann/json.hpp>

/** A plain scalar LSTM + dense + residual step straight from a model document's state dict, in
    PyTorch's own layout and order: the reference the tests check the product against (in double)
    and the benchmarks time the product against (in float). Not product code. */
template <typename T>
class ScalarReferenceLSTM
{
public:
    static constexpr int hidden = 40;
    /* Rows come in four blocks of 40: input gate 0-39, forget gate 40-79, candidate 80-119, output
       gate 120-159. step() relies on this order. */
    static constexpr int gates = 4 * hidden;

    explicit ScalarReferenceLSTM (const nlohmann::json& document)
    {
        /* at() throws on a missing key, so no half-filled object results. */
        const auto& sd = document.at ("state_dict");
        inputs = document.at ("model_data").at ("input_size").get<int>();

        const auto wih = sd.at ("rec.weight_ih_l0").get<std::vector<std::vector<float>>>();
        const auto whh = sd.at ("rec.weight_hh_l0").get<std::vector<std::vector<float>>>();
        const auto bih = sd.at ("rec.bias_ih_l0").get<std::vector<float>>();
        const auto bhh = sd.at ("rec.bias_hh_l0").get<std::vector<float>>();
        const auto lw = sd.at ("lin.weight").get<std::vector<std::vector<float>>>();
        const auto lb = sd.at ("lin.bias").get<std::vector<float>>();

        wIH.resize ((size_t) (gates * inputs));
        wHH.resize ((size_t) (gates * hidden));
        bias.resize ((size_t) gates);
        for (size_t r = 0; r < (size_t) gates; ++r)
        {
            for (size_t i = 0; i < (size_t) inputs; ++i)
                wIH[r * (size_t) inputs + i] = (T) wih[r][i];
            for (size_t k = 0; k < (size_t) hidden; ++k)
                wHH[r * (size_t) hidden + k] = (T) whh[r][k];
            /* PyTorch keeps two biases that are only ever added together, so one sum does; casting
               first makes the addition run in T. */
            bias[r] = (T) bih[r] + (T) bhh[r];
        }
        for (size_t k = 0; k < (size_t) hidden; ++k)
            linW[k] = (T) lw[0][k];
        linB = (T) lb[0];
        reset();
    }

    void reset()
    {
        for (int k = 0; k < hidden; ++k)
            h[k] = c[k] = T (0);
    }

    /** One step on `x` (input_size values); returns the network output plus x[0]. */
    T step (const T* x)
    {
        /* All 160 sums are taken before any state changes: the loop below overwrites h, and every
           row needs the whole h of the previous step. */
        T z[gates];
        for (int r = 0; r < gates; ++r)
        {
            T sum = bias[(size_t) r];
            for (int i = 0; i < inputs; ++i)
                sum += wIH[(size_t) (r * inputs + i)] * x[i];
            for (int k = 0; k < hidden; ++k)
                sum += wHH[(size_t) (r * hidden + k)] * h[k];
            z[r] = sum;
        }

        T y = linB;
        for (int k = 0; k < hidden; ++k)
        {
            const T i = sigmoid (z[k]);
            const T f = sigmoid (z[hidden + k]);
            const T g = std::tanh (z[2 * hidden + k]);
            const T o = sigmoid (z[3 * hidden + k]);
            /* The cell must be updated before the output, which reads the new c[k]. */
            c[k] = f * c[k] + i * g;
            h[k] = o * std::tanh (c[k]);
            y += linW[k] * h[k];
        }
        return y + x[0];
    }

    int numInputs() const { return inputs; }

private:
    static T sigmoid (T v) { return T (1) / (T (1) + std::exp (-v)); }

    int inputs = 1;
    std::vector<T> wIH, wHH, bias;
    T linW[hidden]{};
    T linB{};
    T h[hidden]{};
    T c[hidden]{};
};
